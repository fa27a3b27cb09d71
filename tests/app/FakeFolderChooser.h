// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/gate/FolderChooser.h"

#include <QStringList>

#include <optional>

namespace tavrino::test {

// Answers each folder question at once with the scripted answer (none: cancelled; a failure
// text: the dialog could not be shown) and records the start and selected folders it was asked
// with.
class FakeFolderChooser final : public FolderChooser
{
    Q_OBJECT

public:
    using FolderChooser::FolderChooser;

    QCoro::Task<FolderChoice> chooseFolder(QWindow *, const QString &startFolder,
                                           const QString &selectedFolder) override
    {
        askedWith << startFolder;
        selectedWith << selectedFolder;
        if (!failure.isEmpty())
            co_return FolderChoice::failed(failure);
        co_return answer ? FolderChoice::chosen(*answer) : FolderChoice::cancelled();
    }

    std::optional<QString> answer;
    QString failure;
    QStringList askedWith;
    QStringList selectedWith;
};

} // namespace tavrino::test
