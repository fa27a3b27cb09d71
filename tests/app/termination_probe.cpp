// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the app's start-up without windows, inserts a playlist named by the first argument once
// the event loop runs and reports "changed" on standard output; the test then stops it.
#include "app/startup/SlideshowApp.h"
#include "model/Playlist.h"
#include "platform/store/ModelContext.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavrino"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrino"));
    tavrino::SlideshowApp slideshow(tavrino::SlideshowApp::defaultOptions());
    if (const std::optional<int> exitCode = slideshow.start())
        return *exitCode;
    const QString name = app.arguments().value(1);
    QTimer::singleShot(0, &app, [&] {
        slideshow.modelContext().insert(new tavrino::Playlist(name));
        std::fputs("changed\n", stdout);
        std::fflush(stdout);
    });
    return app.exec();
}
