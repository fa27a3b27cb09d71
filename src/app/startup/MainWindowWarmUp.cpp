// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/MainWindowWarmUp.h"

#include <QBuffer>
#include <QFont>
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

// The font database is shared by all threads and locked for each call. ProcessWarmUp reads the
// installed fonts; here the faces of the library screens' weights are opened, so the GUI
// thread's first text finds them resolved.
void warmUpFonts()
{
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
}

} // namespace tavrino
