// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media-writer/WriteResult.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavrino::demo {

// One file of the demo library: where it goes (relative, "/" separated) and how it is written.
struct DemoFile
{
    QString relativePath;
    std::function<media::WriteResult(const QString &target)> write;
};

// The demo library: photos over seven years with holidays, places, a trip, favourites, a
// panorama, Live Photos, HEIC, a turned photo, clips, nested albums and an empty folder.
class DemoLibraryPlan
{
public:
    DemoLibraryPlan();

    const QList<DemoFile> &files() const { return m_files; }
    const QStringList &emptyFolders() const { return m_emptyFolders; }

private:
    QList<DemoFile> m_files;
    QStringList m_emptyFolders;
};

} // namespace tavrino::demo
