// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>
#include <QVariantMap>

#include <functional>

class QQmlEngine;
class QQuickWindow;

namespace tavrino {

// A window from a QML file of the module, with its required properties given, owned by the
// caller (C++ ownership). Null, with the component's errors logged, when it cannot be made.
// `beforeCompletion` sees the window once it exists, before its items complete (and so before
// their Component.onCompleted handlers run).
[[nodiscard]] QQuickWindow *createQmlWindow(QQmlEngine &engine, const QUrl &file, const QVariantMap &properties,
                                            const std::function<void(QQuickWindow &)> &beforeCompletion = {});

} // namespace tavrino
