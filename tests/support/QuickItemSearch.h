// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <functional>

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

// The object named `name` at or below `item`: items, and objects that hang below items only as
// their QObject children (animations, helpers).
inline QObject *findObject(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    if (QObject *child = item->findChild<QObject *>(name))
        return child;
    for (QQuickItem *child : item->childItems()) {
        if (QObject *found = findObject(child, name))
            return found;
    }
    return nullptr;
}

// The visible item of the window (menus, dialogs and other popups included) of that class that
// shows `text`, or null.
inline QQuickItem *itemWithText(QQuickWindow *window, const QString &text, const char *className)
{
    std::function<QQuickItem *(QQuickItem *)> search = [&](QQuickItem *item) -> QQuickItem * {
        if (item->isVisible() && item->inherits(className) && item->property("text").toString() == text)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = search(child))
                return found;
        }
        return nullptr;
    };
    return search(window->contentItem());
}

// The entries of the window's open menus whose content shows cut short (an elided label, a
// shortcut pushed off the edge): narrower than it would be. Each as "<menu>: <entry>".
inline QStringList cutMenuEntries(QQuickWindow *window)
{
    QStringList cut;
    // An open menu shows as its popup item in the window's overlay; the item belongs to the menu.
    std::function<void(QQuickItem *)> search = [&](QQuickItem *item) {
        QObject *menu = item->parent();
        if (item->isVisible() && menu && menu->inherits("QQuickMenu") && menu->property("opened").toBool()) {
            for (int index = 0; index < menu->property("count").toInt(); ++index) {
                QQuickItem *entry = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
                if (!entry || !entry->isVisible() || entry->height() <= 0)
                    continue;
                const auto *content = entry->property("contentItem").value<QQuickItem *>();
                if (content && content->width() + 0.5 < content->implicitWidth())
                    cut << menu->objectName() + QStringLiteral(": ") + entry->property("text").toString();
            }
            return;
        }
        for (QQuickItem *child : item->childItems())
            search(child);
    };
    search(window->contentItem());
    return cut;
}

} // namespace tavrino::test
