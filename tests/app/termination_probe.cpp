// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the app's start-up without windows, inserts a playlist named by the first argument once
// the event loop runs and reports "changed" on standard output; the test then stops it. As it
// quits it reports "quitting" and waits for its standard input to end before it saves, so that
// the test can signal it again meanwhile; after its event loop it changes and saves once more, as
// the app does with the states of its shows. With "--disk-fills" after the name, no file can grow
// from the moment the store is open, as when the disk fills.
#include "app/startup/SlideshowApp.h"
#include "app/startup/TerminationSignals.h"
#include "model/Playlist.h"
#include "platform/store/ModelContext.h"
#include "support/FileSizeLimit.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

int main(int argc, char *argv[])
{
    tavrino::TerminationSignals::catchSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavrino"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrino"));
    // Before the app's own save on quitting, which comes after it.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] {
        std::fputs("quitting\n", stdout);
        std::fflush(stdout);
        for (std::string line; std::getline(std::cin, line);) {
        }
    });
    tavrino::SlideshowApp slideshow(tavrino::SlideshowApp::defaultOptions());
    if (const std::optional<int> exitCode = slideshow.start())
        return *exitCode;
    std::optional<tavrino::test::FileSizeLimit> full;
    if (app.arguments().value(2) == QLatin1String("--disk-fills"))
        full.emplace();
    const QString name = app.arguments().value(1);
    QTimer::singleShot(0, &app, [&] {
        slideshow.modelContext().insert(new tavrino::Playlist(name));
        std::fputs("changed\n", stdout);
        std::fflush(stdout);
    });
    const int status = app.exec();
    // As the app saves the states of its stopped shows after the event loop: one more change and
    // save, which must not tell of a failing store a second time.
    slideshow.modelContext().insert(new tavrino::Playlist(name + QStringLiteral(" danach")));
    slideshow.saveNow();
    return slideshow.exitStatus(status);
}
