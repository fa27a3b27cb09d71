// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaKind.h"

#include <QString>

namespace tavrino {

// How a row names and draws a kind: the name for the text column and for screen readers, the
// symbol that stands in for a missing thumbnail, and the corner badge (empty for kinds without).
struct MediaKindPresentation
{
    QString name;
    QString placeholderSymbol;
    QString badgeSymbol;

    [[nodiscard]] static MediaKindPresentation of(MediaKind kind);
};

} // namespace tavrino
