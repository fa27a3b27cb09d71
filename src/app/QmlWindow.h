// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>
#include <QVariantMap>

class QQmlEngine;
class QQuickWindow;

namespace tavrino {

// A window from a QML file of the module, with its required properties given, owned by the
// caller (C++ ownership). Null, with the component's errors logged, when it cannot be made.
[[nodiscard]] QQuickWindow *createQmlWindow(QQmlEngine &engine, const QUrl &file, const QVariantMap &properties);

} // namespace tavrino
