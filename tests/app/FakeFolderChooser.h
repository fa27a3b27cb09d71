// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/FolderChooser.h"

#include <QStringList>

namespace tavrino::test {

// Answers each folder question at once with the scripted answer (none: cancelled) and records
// the start folders it was asked with.
class FakeFolderChooser final : public FolderChooser
{
    Q_OBJECT

public:
    using FolderChooser::FolderChooser;

    QCoro::Task<std::optional<QString>> chooseFolder(QWindow *, const QString &startFolder) override
    {
        askedWith << startFolder;
        co_return answer;
    }

    std::optional<QString> answer;
    QStringList askedWith;
};

} // namespace tavrino::test
