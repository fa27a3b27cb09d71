// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/CancelToken.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace tavrino {

// One playable video as the loader hands it to the player: a local file, an optional forward end
// time (the player pauses there and reports the end), the forward buffer the player should keep,
// and the time ranges of the file that are loaded so far. Lives on the GUI thread; handed to one
// consumer only.
class VideoItem : public QObject
{
    Q_OBJECT

public:
    struct TimeRange
    {
        double start = 0.0;
        double duration = 0.0;

        friend bool operator==(const TimeRange &, const TimeRange &) = default;
    };

    // What a probe of the file found: playable when the container opens and holds a video stream
    // that gives a first picture.
    struct [[nodiscard]] Playability
    {
        bool playable = false;
        double duration = 0.0;
    };

    explicit VideoItem(const QString &filePath, QObject *parent = nullptr);
    static std::shared_ptr<VideoItem> fromLocalFile(const QString &filePath);

    QString filePath() const { return m_filePath; }
    QUrl url() const { return QUrl::fromLocalFile(m_filePath); }

    std::optional<double> forwardPlaybackEndTime() const { return m_forwardPlaybackEndTime; }
    void setForwardPlaybackEndTime(std::optional<double> seconds);
    // 0 lets the player choose.
    double preferredForwardBufferDuration() const { return m_preferredForwardBufferDuration; }
    void setPreferredForwardBufferDuration(double seconds);

    QList<TimeRange> loadedTimeRanges() const { return m_loadedTimeRanges; }
    void setLoadedTimeRanges(const QList<TimeRange> &ranges);
    // The end of the furthest loaded range, in seconds; 0 without ranges.
    double bufferedSeconds() const;

    // Probes the file (VideoProbe) on a worker thread. The token ends a probe early (unplayable).
    QFuture<Playability> loadPlayability(CancelToken token = {});
    // A file that is fully on disk counts as loaded from start to end once it proved playable.
    void applyPlayability(const Playability &playability);
    // The blocking probe itself; safe on any thread.
    static Playability probe(const QString &filePath, const CancelToken &token = {});

signals:
    void forwardPlaybackEndTimeChanged();
    void preferredForwardBufferDurationChanged();
    void loadedTimeRangesChanged();

private:
    QString m_filePath;
    std::optional<double> m_forwardPlaybackEndTime;
    double m_preferredForwardBufferDuration = 0.0;
    QList<TimeRange> m_loadedTimeRanges;
};

} // namespace tavrino
