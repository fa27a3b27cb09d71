// SPDX-License-Identifier: GPL-3.0-or-later
// Probes a clip's playability, lets the probe finish without running the event loop and quits:
// the probe's answer is then still queued when the application object goes away, as when the
// user quits while a video is being checked.
#include "platform/media/VideoItem.h"
#include "platform/media/VideoProbe.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <qcorofuture.h>
#include <qcorotask.h>

namespace {

QCoro::Task<> awaitPlayability(std::shared_ptr<tavrino::VideoItem> item)
{
    std::ignore = co_await item->loadPlayability();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const std::shared_ptr<tavrino::VideoItem> item = tavrino::VideoItem::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    QCoro::Task<> probing = awaitPlayability(item);
    tavrino::VideoProbe::sharedPool().waitForDone();
    return 0;
}
