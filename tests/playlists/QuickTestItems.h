// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/QuickItemSearch.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace tavrino::test {

// Writes the window's frame as <name>.png into $TAVRINO_SCREENSHOT_DIR when that is set; false
// only when writing failed.
inline bool saveScreenshot(QQuickWindow &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TAVRINO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return true;
    QDir().mkpath(folder);
    return window.grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace tavrino::test
