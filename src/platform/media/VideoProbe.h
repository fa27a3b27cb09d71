// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/CancelToken.h"
#include "platform/system/Result.h"
#include "platform/system/Scheduler.h"

#include <QSize>
#include <QString>

#include <qcorotask.h>

#include <chrono>

class QThreadPool;

namespace tavrino {

// What libavformat finds in a media file, and that its video stream gives a first picture. An
// audio-only file probes fine with hasVideo false; only files that cannot be read as media at
// all, or whose video cannot be shown, give an error.
struct VideoInfo
{
    bool hasVideo = false;
    // Seconds; 0 when the container does not say.
    double duration = 0.0;
    // The stored frame size, before the track's rotation.
    QSize codedSize;
    // Clockwise degrees (0, 90, 180, 270) that show the stored frames upright, from the track's
    // display matrix.
    int rotation = 0;
    // Frames per second; 0 when unknown.
    double frameRate = 0.0;

    // The frame size as a player shows it, after the rotation.
    QSize shownSize() const { return rotation % 180 ? codedSize.transposed() : codedSize; }
};

struct VideoProbeError
{
    enum class Code {
        unreadable, // missing, not a file, or no read permission
        notMedia,   // no container format recognised, or its header is broken
        truncated,  // the index points past the end of the file
        damaged,    // the video stream's first picture cannot be read or decoded
        timedOut,
        cancelled,
    };
    Code code = Code::notMedia;
    // For log lines; the user sees the player's own message.
    QString detail;
};

using VideoProbeResult = Result<VideoInfo, VideoProbeError>;

// Probes video files on a small pool of worker threads. The awaitable form always resumes by the
// deadline, even when a read hangs in the kernel; the worker then finishes on its own and its
// result is dropped.
class VideoProbe
{
public:
    static constexpr std::chrono::seconds defaultDeadline{5};

    // Without a pool, probes share a small pool of their own, so a slow file system cannot hold
    // up decoding elsewhere.
    explicit VideoProbe(Scheduler &scheduler = Scheduler::system(), QThreadPool *pool = nullptr)
        : m_scheduler(scheduler), m_pool(pool)
    {
    }

    // Resumes on the calling (GUI) thread. Cancel the token on that thread.
    QCoro::Task<VideoProbeResult> probe(QString filePath, Duration deadline = defaultDeadline,
                                        CancelToken token = {}) const;

    // The blocking probe; safe on any thread. libavformat checks the token between reads.
    static VideoProbeResult probeNow(const QString &filePath, const CancelToken &token = {});
    // The small pool probes run in by default, so a slow file system cannot hold up decoding.
    static QThreadPool &sharedPool();

private:
    Scheduler &m_scheduler;
    QThreadPool *m_pool;
};

} // namespace tavrino
