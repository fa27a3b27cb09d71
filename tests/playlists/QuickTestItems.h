// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace tavrino::test {

// The item named `name` at or below `item`, searched by child items, so that items a Repeater
// made are found too.
inline QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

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
