// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickWindow;

namespace tavrino {

// A window from a QML file of the module, with its required properties given, owned by the
// caller (C++ ownership). Null, with the component's errors logged, when it cannot be made.
// `beforeCompletion` sees the window once it exists, before its items complete (and so before
// their Component.onCompleted handlers run).
[[nodiscard]] QQuickWindow *createQmlWindow(QQmlEngine &engine, const QUrl &file, const QVariantMap &properties,
                                            const std::function<void(QQuickWindow &)> &beforeCompletion = {});

// Starts loading a window's QML file, with every type and module it uses, on the engine's loader
// thread, while the GUI thread goes on with other work. A window made from that file later finds
// it compiled, as long as the returned component lives.
[[nodiscard]] std::unique_ptr<QQmlComponent> compileQmlWindowAhead(QQmlEngine &engine, const QUrl &file);

} // namespace tavrino
