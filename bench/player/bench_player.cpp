// SPDX-License-Identifier: GPL-3.0-or-later
// Plays generated shows through the player view model with the real folder library, loader and
// video playback on the system clock, and prints:
//   - the slide change of prefetched 24 MP photos at 1 s slides: from the engine moving on (the
//     slide timer firing) to the new currentImage, p50/p99 on the GUI thread, and the loads that
//     found their item not yet prefetched after the first two slides;
//   - the start of a show in a running process: start() without the title frame to the first
//     currentImage of a 24 MP JPEG (the program's start from its launch, against feh, is
//     bench_coldstart's);
//   - a 60-item show of 48 MP photos, panoramas, Live Photos and videos at 1 s slides: the
//     longest gap of the GUI thread's event loop, the gaps over 8 ms by the player's step they
//     followed, and the peak resident memory. Each gap is split into the GUI thread's own
//     processor time, its wait in the run queue for a core other threads held (the kernel's
//     schedstat), and the rest, which it slept past its 1 ms tick: a wake-up the machine
//     delivered late, or a wait on a lock.
// Figures only; nothing here passes or fails on time.
//
//     bench_player [slides of the prefetch run]    (default 40)

#include "BenchLibrary.h"
#include "media-writer/MediaWriter.h"
#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "model/RepeatMode.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "platform/system/Clock.h"
#include "platform/system/LargeAllocations.h"
#include "platform/system/PromptWakeups.h"
#include "platform/system/Scheduler.h"
#include "player/LocationNameService.h"
#include "player/SlideshowPlayerViewModel.h"
#include "support/FakeCursorControl.h"
#include "support/FakeDisplaySleepInhibitor.h"
#include "support/FakeReverseGeocoder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

using namespace tavrino::bench;

namespace {

// A player window without its views: it starts a video once its player is there, as the video
// layer does.
class Player
{
public:
    Player(PhotoLibrary &library, const QString &temporaryParent, const QList<ShowFile> &files)
        : m_geocoder(Scheduler::system(), Clock::system()),
          m_placeNames(m_geocoder, Scheduler::system(), Clock::system(), Duration::zero(), std::chrono::seconds(30))
    {
        QList<MediaItem *> items;
        for (qsizetype order = 0; order < files.size(); ++order)
            items << new MediaItem(QUuid::createUuid(), files[order].id, files[order].kind, int(order));
        m_playlist = std::make_unique<Playlist>(u"Bench"_s, items, Clock::system());
        PlaylistSettings &settings = *m_playlist->settings();
        settings.setSlideDuration(1.0);
        settings.setMaxVideoDuration(1.5);
        settings.setRepeatMode(RepeatMode::off);
        settings.setShuffleEnabled(false);
        settings.setTravelInfoEnabled(false);

        AssetLoader::Options options;
        options.temporaryParent = temporaryParent;
        // A 1920 x 1080 screen at device pixel ratio 1, with room for the Ken Burns zoom.
        options.photoDecodeLimit = QSize(2208, 1242);
        options.panoramaDecodeHeight = 1080;
        model = std::make_unique<SlideshowPlayerViewModel>(SlideshowPlayerViewModel::Services{library,
                                                                                              Clock::system(),
                                                                                              Scheduler::system(),
                                                                                              m_inhibitor,
                                                                                              m_cursor,
                                                                                              nullptr,
                                                                                              m_placeNames,
                                                                                              {},
                                                                                              {},
                                                                                              options});
        QObject::connect(model.get(), &SlideshowPlayerViewModel::currentVideoPlayerChanged, model.get(), [this] {
            if (model->currentVideoPlayer())
                QTimer::singleShot(0, model.get(), &SlideshowPlayerViewModel::videoLayerShown);
        });
    }

    ~Player()
    {
        model->cleanup();
        model.reset();
    }

    void start() { model->start(m_playlist.get(), 0, true); }

    void playThrough()
    {
        start();
        runUntil(
            model->engine(), &SlideshowPlaybackEngine::isPlayingChanged,
            [this] { return !model->engine()->isPlaying(); }, "the show did not end");
    }

    std::unique_ptr<SlideshowPlayerViewModel> model;

private:
    FakeDisplaySleepInhibitor m_inhibitor;
    FakeCursorControl m_cursor;
    FakeReverseGeocoder m_geocoder;
    LocationNameService m_placeNames;
    std::unique_ptr<Playlist> m_playlist;
};

void prefetchedSlideChanges(QTextStream &out, int slides)
{
    BenchLibrary files;
    files.write(u"photo.jpg"_s,
                [](const QString &path) { return media::writeCameraLikeJpeg(path, QSize(6000, 4000)); });
    const QList<ShowFile> show = files.copies(u"photo.jpg"_s, u"photo"_s, slides, MediaKind::photo);
    files.remove(u"photo.jpg"_s);
    FolderPhotoLibrary &library = files.open();
    Player player(library, files.cachePath(), show);
    SlideshowPlayerViewModel &model = *player.model;

    QList<double> changes;
    int itemsSeen = 0;
    int foregroundLoads = 0;
    QElapsedTimer sinceMove;
    QObject::connect(model.engine(), &SlideshowPlaybackEngine::currentItemChanged, &model, [&] {
        const MediaItem *item = model.engine()->currentItem();
        if (!item)
            return;
        ++itemsSeen;
        sinceMove.start();
        if (itemsSeen > 2 && !model.assetLoader().isCached(item->localIdentifier(), item->kind()))
            ++foregroundLoads;
    });
    QObject::connect(&model, &SlideshowPlayerViewModel::currentImageChanged, &model, [&] {
        // The first item is shown by start() and the second may not be prefetched yet.
        if (itemsSeen > 2 && sinceMove.isValid() && !model.currentImage().isNull()) {
            changes << elapsedMs(sinceMove);
            sinceMove.invalidate();
        }
    });
    player.playThrough();
    out << QString::asprintf(
        "slide change, prefetched 24 MP photos at 1 s, %d slides: timer to currentImage "
        "p50 %.2f ms, p99 %.2f ms (%lld changes after the first two slides); foreground loads there: %d\n",
        slides, percentile(changes, 0.5), percentile(changes, 0.99), qlonglong(changes.size()), foregroundLoads);
    out.flush();
}

void showStart(QTextStream &out)
{
    constexpr int runs = 5;
    BenchLibrary files;
    files.write(u"photo.jpg"_s,
                [](const QString &path) { return media::writeCameraLikeJpeg(path, QSize(6000, 4000)); });
    const QList<ShowFile> show = files.copies(u"photo.jpg"_s, u"start"_s, runs, MediaKind::photo);
    FolderPhotoLibrary &library = files.open();

    QList<double> starts;
    for (int run = 0; run < runs; ++run) {
        // A new window each time, over a file no loader has seen.
        Player player(library, files.cachePath(), {show.at(run)});
        QElapsedTimer timer;
        timer.start();
        player.start();
        runUntil(
            player.model.get(), &SlideshowPlayerViewModel::currentImageChanged,
            [&] { return !player.model->currentImage().isNull(); }, "the first photo was never shown");
        starts << elapsedMs(timer);
    }
    out << QString::asprintf("show start in a running process to the first currentImage of a 24 MP JPEG: median "
                             "%.1f ms of %d (min %.1f, max %.1f)\n",
                             median(starts), runs, *std::min_element(starts.begin(), starts.end()),
                             *std::max_element(starts.begin(), starts.end()));
    out.flush();
}

long highWaterMarkKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The processor time the calling thread has used.
double threadCpuMs()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1000.0 + double(time.tv_nsec) / 1e6;
}

// The time the calling thread has waited in a run queue for a core, from the kernel's schedstat;
// 0 where the kernel keeps none. The file stays open: it is read every millisecond.
double threadRunQueueWaitMs()
{
    static const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    std::array<char, 128> text{};
    if (fd < 0 || ::pread(fd, text.data(), text.size() - 1, 0) <= 0)
        return 0.0;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (std::sscanf(text.data(), "%llu %llu", &running, &waiting) != 2)
        return 0.0;
    return double(waiting) / 1e6;
}

// Starts the peak over from the current resident size, so the generated fixtures do not count.
void resetHighWaterMark()
{
    QFile clearRefs(u"/proc/self/clear_refs"_s);
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

void mixedShow(QTextStream &out)
{
    BenchLibrary files;
    files.write(u"photo.jpg"_s,
                [](const QString &path) { return media::writeCameraLikeJpeg(path, QSize(8000, 6000)); });
    files.write(u"pano.jpg"_s,
                [](const QString &path) { return media::writeCameraLikeJpeg(path, QSize(16000, 4000)); });
    const bool live = media::canWriteHeic() && media::canWriteClips();
    if (live) {
        files.write(u"live.HEIC"_s, [](const QString &path) { return media::writeHeic(path, QSize(4032, 3024)); });
        files.write(u"live.MOV"_s, [](const QString &path) {
            media::ClipTags tags;
            tags.withAudio = true;
            return media::writeClip(path, 2.5, QSize(640, 480), tags);
        });
        files.write(u"clip.mp4"_s, [](const QString &path) { return media::writeClip(path, 3.0, QSize(1280, 720)); });
    }
    // Every group of ten: six photos, a panorama, a Live Photo and two videos.
    const QList<ShowFile> photos = files.copies(u"photo.jpg"_s, u"photo"_s, live ? 36 : 48, MediaKind::photo);
    const QList<ShowFile> panoramas = files.copies(u"pano.jpg"_s, u"pano"_s, live ? 6 : 12, MediaKind::panorama);
    QList<ShowFile> livePhotos;
    QList<ShowFile> clips;
    if (live) {
        livePhotos = files.copies(u"live.HEIC"_s, u"live"_s, 6, MediaKind::livePhoto, u"live.MOV"_s);
        clips = files.copies(u"clip.mp4"_s, u"clip"_s, 12, MediaKind::video);
    }
    for (const QString &name : {u"photo.jpg"_s, u"pano.jpg"_s, u"live.HEIC"_s, u"live.MOV"_s, u"clip.mp4"_s})
        files.remove(name);
    QList<ShowFile> show;
    for (int group = 0; group < 6; ++group) {
        const int perGroup = live ? 6 : 8;
        show << photos.mid(group * perGroup, perGroup) << panoramas.mid(group * (live ? 1 : 2), live ? 1 : 2);
        if (live)
            show << livePhotos.at(group) << clips.mid(group * 2, 2);
    }
    FolderPhotoLibrary &library = files.open();
    Player player(library, files.cachePath(), show);

    // What the player last did: a stall is charged to the step that ran in it, the last one seen
    // before the loop turned again.
    QString lastStep = u"start"_s;
    SlideshowPlayerViewModel *model = player.model.get();
    QObject::connect(model->engine(), &SlideshowPlaybackEngine::currentItemChanged, model,
                     [&] { lastStep = u"moved on"_s; });
    QObject::connect(model, &SlideshowPlayerViewModel::currentImageChanged, model,
                     [&] { lastStep = model->currentImage().isNull() ? u"image cleared"_s : u"image shown"_s; });
    // A dropped player is destroyed on a later turn, often after the next item is shown; its
    // destruction is a step of its own so that the gap it makes is not charged to that item.
    const auto watchPlayer = [&](VideoPlayer *shown, const QString &made, const QString &dropped,
                                 const QString &destroyed) {
        lastStep = shown ? made : dropped;
        if (shown)
            QObject::connect(shown, &QObject::destroyed, model, [&lastStep, destroyed] { lastStep = destroyed; });
    };
    QObject::connect(model, &SlideshowPlayerViewModel::currentVideoPlayerChanged, model, [&] {
        watchPlayer(model->currentVideoPlayer(), u"video player made"_s, u"video player dropped"_s,
                    u"video player destroyed"_s);
    });
    QObject::connect(model, &SlideshowPlayerViewModel::currentLivePhotoVideoPlayerChanged, model, [&] {
        watchPlayer(model->currentLivePhotoVideoPlayer(), u"clip player made"_s, u"clip player dropped"_s,
                    u"clip player destroyed"_s);
    });
    // Gaps over the budget by the step they followed: how many, and the longest.
    constexpr double gapBudgetMs = 8.0;
    struct StepGaps
    {
        int count = 0;
        double longest = 0.0;
        double longestWork = 0.0;
    };
    QMap<QString, StepGaps> longGapsByStep;

    // Ticks every millisecond while the loop turns; a longer interval is a stalled GUI thread.
    QElapsedTimer sinceTick;
    double cpuAtTick = 0.0;
    double queuedAtTick = 0.0;
    double longestGap = 0.0;
    double longestGapWork = 0.0;
    double longestGapQueued = 0.0;
    double longestWork = 0.0;
    int gapsMostlyAsleep = 0;
    double queuedInAll = 0.0;
    int longWaitsForACore = 0;
    QString longestGapItem;
    int gapsOverBudget = 0;
    int gapsOver100Ms = 0;
    QTimer monitor;
    monitor.setTimerType(Qt::PreciseTimer);
    monitor.setInterval(1);
    QObject::connect(&monitor, &QTimer::timeout, &monitor, [&] {
        const double cpu = threadCpuMs();
        const double queuedTotal = threadRunQueueWaitMs();
        if (sinceTick.isValid()) {
            const double gap = elapsedMs(sinceTick);
            const double work = cpu - cpuAtTick;
            const double queued = queuedTotal - queuedAtTick;
            queuedInAll += queued;
            if (queued > 2.0)
                ++longWaitsForACore;
            longestWork = std::max(longestWork, work);
            const MediaItem *item = model->engine()->currentItem();
            if (gap > gapBudgetMs) {
                ++gapsOverBudget;
                if (gap > 100.0)
                    ++gapsOver100Ms;
                if (gap - work - queued > gap / 2)
                    ++gapsMostlyAsleep;
                StepGaps
                    &step = longGapsByStep[u"%1 after %2"_s.arg(item ? toRawValue(item->kind()) : u"none"_s, lastStep)];
                ++step.count;
                step.longest = std::max(step.longest, gap);
                step.longestWork = std::max(step.longestWork, work);
            }
            if (gap > longestGap) {
                longestGap = gap;
                longestGapWork = work;
                longestGapQueued = queued;
                longestGapItem = item
                    ? u"%1 (%2), after %3"_s.arg(item->localIdentifier(), toRawValue(item->kind()), lastStep)
                    : u"none"_s;
            }
        }
        sinceTick.start();
        cpuAtTick = cpu;
        queuedAtTick = queuedTotal;
    });
    resetHighWaterMark();
    monitor.start();
    QElapsedTimer wall;
    wall.start();
    player.playThrough();
    monitor.stop();
    out << QString::asprintf(
        "mixed show of %lld items (48 MP photos, 16000 x 4000 panoramas%s) at 1 s in %.1f s: "
        "longest GUI-thread gap %.1f ms (%.1f ms of it on the GUI thread's processor time, %.1f ms "
        "waiting for a core, %.1f ms asleep; item on screen then: %s), gaps over %.0f ms: %d (%d of "
        "them mostly asleep), over 100 ms: %d; the GUI thread waited for a core %.0f ms in all, %d "
        "times over 2 ms; longest GUI-thread work between two turns %.1f ms; peak resident memory "
        "%.0f MiB\n",
        qlonglong(show.size()), live ? ", Live Photos, 3 s videos cut at 1.5 s" : "", elapsedMs(wall) / 1000.0,
        longestGap, longestGapWork, longestGapQueued, std::max(0.0, longestGap - longestGapWork - longestGapQueued),
        qPrintable(longestGapItem), gapBudgetMs, gapsOverBudget, gapsMostlyAsleep, gapsOver100Ms, queuedInAll,
        longWaitsForACore, longestWork, double(highWaterMarkKiB()) / 1024.0);
    for (auto it = longGapsByStep.cbegin(); it != longGapsByStep.cend(); ++it)
        out << QString::asprintf("  gaps over %.0f ms on a %s: %d, longest %.1f ms, GUI-thread work in one at most "
                                 "%.1f ms\n",
                                 gapBudgetMs, qPrintable(it.key()), it->count, it->longest, it->longestWork);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    // As the application does at start, so that its peak memory is the one measured.
    tavrino::returnLargeAllocationsToSystem();
    tavrino::preferPromptWakeups(); // as the program's main does
    QGuiApplication app(argc, argv);
    // The folder library remembers its root in the settings: keep the user's own untouched.
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    const QStringList arguments = app.arguments().mid(1);
    const int slides = arguments.isEmpty() ? 40 : std::max(arguments.first().toInt(), 4);

    prefetchedSlideChanges(out, slides);
    showStart(out);
    mixedShow(out);
    return 0;
}
