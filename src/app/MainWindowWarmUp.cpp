// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindowWarmUp.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThreadPool>

#include <tuple>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// The font database is shared by all threads and locked for each call: filled here, the GUI
// thread finds fontconfig set up and the families of its fonts resolved.
void warmUpFonts()
{
    std::ignore = QFontDatabase::families();
    QFont font = QGuiApplication::font();
    for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold, QFont::Bold}) {
        font.setWeight(weight);
        std::ignore = QFontMetricsF(font).horizontalAdvance(u"Playlists"_s);
    }
}

// Reading an image whose format is not named makes the reader ask every image-format plugin,
// which loads them all with their libraries: a plugin, once loaded, serves every thread.
void warmUpImagePlugins()
{
    QByteArray unknown(16, '\0');
    QBuffer buffer(&unknown);
    buffer.open(QIODevice::ReadOnly);
    std::ignore = QImageReader::imageFormat(&buffer);
}

// The Qt Quick modules of the library screens: their plugins are loaded and their types
// registered once per process, whichever engine imports them first. An engine of its own, which
// only compiles the imports and makes nothing, does that here; the windows' engine then finds the
// modules loaded.
void warmUpQmlModules()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Controls.impl\n"
                      "import QtQuick.Layouts\nQtObject {}\n",
                      QUrl());
}

} // namespace

void MainWindowWarmUp::start()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->start(warmUpQmlModules);
    pool->start(warmUpFonts);
    pool->start(warmUpImagePlugins);
    pool->start([] { std::ignore = QDBusConnection::sessionBus().isConnected(); });
}

} // namespace tavrino
