// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/AppMetadata.h"
#include "app/frame/LibraryWindowAfterShow.h"
#include "app/frame/WindowManager.h"
#include "app/gate/QmlFolderChooser.h"
#include "app/playerwindow/FirstFrameReport.h"
#include "app/playerwindow/PlayerWindows.h"
#include "app/startup/AppLocale.h"
#include "app/startup/AppLog.h"
#include "app/startup/DisplayAbsence.h"
#include "app/startup/DisplayConnectionLoss.h"
#include "app/startup/MainWindowWarmUp.h"
#include "app/startup/ProcessWarmUp.h"
#include "app/startup/QmlWindow.h"
#include "app/startup/QtTranslations.h"
#include "app/startup/SlideshowApp.h"
#include "app/startup/TerminationSignals.h"
#include "model/Playlist.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "platform/store/ModelContext.h"
#include "platform/system/Clock.h"
#include "platform/system/FeedUpdater.h"
#include "platform/system/InputMonitor.h"
#include "platform/system/LargeAllocations.h"
#include "platform/system/PromptWakeups.h"
#include "platform/system/Scheduler.h"
#include "player/LocationNameService.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <tuple>

Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace Qt::StringLiterals;

namespace {

// A message on the command line, after the program's name as Qt's own messages there.
void tellOnCommandLine(const QString &message)
{
    std::fputs((QCoreApplication::applicationName() + u": "_s + message + u'\n').toUtf8().constData(), stderr);
}

// The arguments as the application object will see them, before it exists.
QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The stored playlist with that name (the first when several share it), or null.
tavrino::Playlist *playlistNamed(tavrino::ModelContext &context, const QString &name)
{
    const QList<tavrino::Playlist *> found = context.fetch<tavrino::Playlist>(
        {[&](const tavrino::Playlist &playlist) { return playlist.name() == name; }});
    return found.isEmpty() ? nullptr : found.first();
}

// With TAVRINO_REPORT_FIRST_FRAME set, prints once how long after the process start the first
// player window showed its first photo ("first-frame-ms <n>" on stdout), and when, on the
// system's monotonic clock ("first-frame-monotonic-ns <n>"), for a caller that timed the launch
// on that clock.
void reportFirstFrames(tavrino::PlayerWindows &players)
{
    if (qEnvironmentVariableIsEmpty("TAVRINO_REPORT_FIRST_FRAME"))
        return;
    QObject::connect(
        &players, &tavrino::PlayerWindows::opened, &players,
        [](QQuickWindow *window, tavrino::SlideshowPlayerViewModel *viewModel) {
            new tavrino::FirstFrameReport(
                *window, *viewModel,
                [](std::chrono::steady_clock::time_point presented) {
                    const std::optional<qint64> elapsed = tavrino::FirstFrameReport::millisecondsSinceProcessStart(
                        presented);
                    const auto monotonic = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        presented.time_since_epoch());
                    std::fputs(
                        qPrintable((elapsed ? QString::asprintf("first-frame-ms %lld\n", *elapsed)
                                            : u"first-frame-ms unknown\n"_s)
                                   + QString::asprintf("first-frame-monotonic-ns %lld\n", qint64(monotonic.count()))),
                        stdout);
                    std::fflush(stdout);
                },
                window);
        },
        Qt::SingleShotConnection);
}

// A show asked for on the command line opens its player window first: the window's QML is
// compiled on the engine's loader thread while the GUI thread opens the store and the library.
std::unique_ptr<QQmlComponent> compilePlayerWindowAhead(QQmlEngine &engine, bool playing)
{
    if (!playing)
        return nullptr;
    return tavrino::compileQmlWindowAhead(engine, tavrino::PlayerWindows::windowFile());
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace tavrino;

    // Before anything else, so that no termination signal ends the process by default while it
    // starts.
    TerminationSignals::catchSignals();
    returnLargeAllocationsToSystem();
    // Shows keep decoders and video pipelines busy on every core, and big additions the store's
    // writer; the GUI thread must still get a core the moment its next timer or frame is due.
    // Asked before Qt starts any thread, so that only this one asks.
    preferPromptWakeups();
    installLogMessagePattern(AppMetadata::main().logSubsystem());
    // Video playback is built and tested against Qt Multimedia's GStreamer backend.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // Without a display the application object is made off screen, so that the options are read
    // and answered as always; a start ends once they are.
    const bool noDisplay = DisplayAbsence::noneNamed(argumentList(argc, argv));
    if (noDisplay)
        DisplayAbsence::standInOffscreen();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tavrino"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tavrino"));
    QGuiApplication::setApplicationVersion(AppMetadata::main().version);
    QGuiApplication::setDesktopFileName(SlideshowApp::applicationId());
    AppLocale::install();
    const QtTranslations translations;

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption libraryOption(
        QStringLiteral("library"),
        QStringLiteral("Mediathek-Ordner, der benutzt wird, solange noch keiner gewählt ist."),
        QStringLiteral("ordner"));
    parser.addOption(libraryOption);
    const QCommandLineOption playOption(
        QStringLiteral("play"),
        QStringLiteral("Spielt die Wiedergabeliste mit diesem Namen beim Start ab, ohne Titelbild."),
        QStringLiteral("name"));
    parser.addOption(playOption);
    // Help, the version and a mistake end the process here, with exit(): before the first thread
    // of the program starts, so that none runs on while the process's statics go.
    parser.process(app);
    if (noDisplay) {
        tellOnCommandLine(u"Kein Bildschirm gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt)."_s);
        return 1;
    }
    DisplayConnectionLoss::instance().watch();

    // The warm-ups run on pool threads and need the application object: whichever way main
    // returns, they end before the application goes (a second launch hands over at once).
    const auto warmUpsEnded = qScopeGuard([] { QThreadPool::globalInstance()->waitForDone(); });
    ProcessWarmUp::start();
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/qt/qml/Tavrino/icons/tavrino.svg")));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    // A launch that plays a show opens its main window only after the show, if at all.
    if (!parser.isSet(playOption))
        MainWindowWarmUp::start();

    SlideshowApp slideshow(SlideshowApp::defaultOptions());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(&engine, &QQmlEngine::quit, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    const std::unique_ptr<QQmlComponent> playerWindowAhead = compilePlayerWindowAhead(engine, parser.isSet(playOption));
    if (const std::optional<int> exitCode = slideshow.start())
        return *exitCode;
    QObject::connect(&DisplayConnectionLoss::instance(), &DisplayConnectionLoss::lastSave, &slideshow, [&slideshow] {
        slideshow.saveAndLetGo();
        if (slideshow.lastSaveFailed())
            DisplayConnectionLoss::instance().lastSaveFailed();
    });

    const AppMetadata &metadata = AppMetadata::main();
    FolderPhotoLibrary library(Scheduler::system(), Clock::system());
    if (parser.isSet(libraryOption))
        library.useLibraryRootUnlessChosen(parser.value(libraryOption));
    FeedUpdater updater(Scheduler::system(), {.feedUrl = metadata.updateFeed, .installedVersion = metadata.version});

    // An unknown playlist ends the launch before any window is made.
    Playlist *playlist = nullptr;
    if (parser.isSet(playOption)) {
        const QString name = parser.value(playOption);
        playlist = playlistNamed(slideshow.modelContext(), name);
        if (!playlist) {
            tellOnCommandLine(u"Es gibt keine Wiedergabeliste mit dem Namen „%1“."_s.arg(name));
            return 2;
        }
    }

    QmlFolderChooser chooser(engine);
    InputMonitor inputMonitor(&app);
    PlayerWindows players({engine,
                           slideshow.modelContext(),
                           library,
                           Clock::system(),
                           Scheduler::system(),
                           inputMonitor,
                           LocationNameService::shared(),
                           {},
                           {},
                           {}});
    reportFirstFrames(players);
    WindowManager windows({engine, slideshow.modelContext(), library, updater, chooser, metadata, &players});
    // The shows still open stop once the event loop has ended, and their states join the final
    // save, whose failure the exit status tells.
    const auto runUntilQuit = [&app, &players, &slideshow] {
        const int status = app.exec();
        players.stopAll();
        slideshow.saveNow();
        return slideshow.exitStatus(status);
    };
    QObject::connect(&slideshow, &SlideshowApp::newWindowRequested, &windows, &WindowManager::openMainWindow);
    if (!playlist)
        return windows.openMainWindow() ? runUntilQuit() : 1;

    const LibraryWindowAfterShow libraryWindowAfterShow(players,
                                                        {[&windows] { return !windows.mainWindows().isEmpty(); },
                                                         [&windows] { std::ignore = windows.openMainWindow(); }});
    // Without the title frame, so that the first frame of the show is a photo.
    if (!players.open(playlist, 0, true, nullptr))
        return 1;
    return runUntilQuit();
}
