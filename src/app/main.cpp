// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppLog.h"
#include "app/AppMetadata.h"
#include "app/QmlFolderChooser.h"
#include "app/QtTranslations.h"
#include "app/SlideshowApp.h"
#include "app/WindowManager.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "platform/system/Clock.h"
#include "platform/system/FeedUpdater.h"
#include "platform/system/Scheduler.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

int main(int argc, char *argv[])
{
    using namespace tavrino;

    installLogMessagePattern(AppMetadata::main().logSubsystem());
    // Video playback is built and tested against Qt Multimedia's GStreamer backend.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tavrino"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tavrino"));
    QGuiApplication::setApplicationVersion(AppMetadata::main().version);
    QGuiApplication::setDesktopFileName(SlideshowApp::applicationId());
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/qt/qml/Tavrino/icons/tavrino.svg")));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    const QtTranslations translations;

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption libraryOption(
        QStringLiteral("library"),
        QStringLiteral("Mediathek-Ordner, der benutzt wird, solange noch keiner gewählt ist."),
        QStringLiteral("ordner"));
    parser.addOption(libraryOption);
    parser.process(app);

    SlideshowApp slideshow(SlideshowApp::defaultOptions());
    if (const std::optional<int> exitCode = slideshow.start())
        return *exitCode;

    const AppMetadata &metadata = AppMetadata::main();
    FolderPhotoLibrary library(Scheduler::system(), Clock::system());
    if (parser.isSet(libraryOption) && library.libraryRoot().isEmpty())
        library.setLibraryRoot(parser.value(libraryOption));
    FeedUpdater updater(Scheduler::system(), {.feedUrl = metadata.updateFeed, .installedVersion = metadata.version});

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlEngine::quit, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QmlFolderChooser chooser(engine);
    WindowManager windows({engine, slideshow.modelContext(), library, updater, chooser, metadata});
    QObject::connect(&slideshow, &SlideshowApp::newWindowRequested, &windows, &WindowManager::openMainWindow);
    if (!windows.openMainWindow())
        return 1;
    return app.exec();
}
