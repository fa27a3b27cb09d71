// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"

#include <QString>

namespace tavrino {

// What the permission screen shows for each library access status: a title, a symbol and a
// description, and the title of the one action that can change the status (empty for none).
struct PermissionScreenTexts
{
    QString title;
    QString symbol;
    QString description;
    QString action;

    [[nodiscard]] static PermissionScreenTexts forStatus(AuthorizationStatus status);
    // A library folder that cannot be found (`folder`, its absolute path) is no question of
    // access: the library goes on by itself once the folder is back, and the action chooses
    // another folder instead of waiting.
    [[nodiscard]] static PermissionScreenTexts forMissingFolder(const QString &folder);
};

} // namespace tavrino
