// SPDX-License-Identifier: GPL-3.0-or-later
// Quits while video players are alive: one playing into a sink and one paused are deleted with
// the application object, after it has stopped the player threads; one that played is dropped
// just before, so its pipeline is still stopping when the application object goes. The process
// must end cleanly, with every pipeline stopped.
#include "platform/media/VideoPlayback.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QVideoSink>

#include <memory>

using tavrino::Scheduler;
using tavrino::VideoPlayback;

namespace {

bool turnUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 20'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QUrl clip = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    QVideoSink sink;
    auto *playing = new VideoPlayback(clip, std::nullopt, Scheduler::system(), &app);
    auto *paused = new VideoPlayback(clip, std::nullopt, Scheduler::system(), &app);
    auto dropped = std::make_unique<VideoPlayback>(clip, std::nullopt);
    playing->setVideoSink(&sink);
    playing->play();
    dropped->play();
    // Their file checks are over, so nothing waits on the event loop when the application goes.
    const auto ready = [](const VideoPlayback *player) {
        return player->shownSize().isValid() && player->status() == VideoPlayback::Status::ready;
    };
    if (!turnUntil([&] { return ready(playing) && ready(paused) && dropped->hasFrame() && playing->hasFrame(); }))
        return 3;
    dropped.reset();
    return 0;
}
