// SPDX-License-Identifier: GPL-3.0-or-later
// Drives an asset loader over a real folder library as the player does: show an item, then
// prefetch the next prefetchLookahead() items, wait one slide, go on. Reports how many shown
// items were already cached (after the first two slides), decodes per shown item, the peak RSS,
// and cold single loads of a 24 MP JPEG, a HEIC photo and a 16000 x 4000 panorama.
//
//     bench_loading [slides] [slide durations in seconds ...]    (defaults: 60 and 1 2 3 5)
//     bench_loading --rss48                                      48 MP photos at 1 s, peak RSS

#include "loading/AssetLoader.h"
#include "loading/PrefetchPlanning.h"
#include "media-writer/MediaWriter.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "platform/system/Clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>

using namespace tavrino;

namespace {

// Counts decodes: every image request the loader makes goes through here.
class CountingLibrary final : public PhotoLibrary
{
public:
    explicit CountingLibrary(PhotoLibrary &inner) : m_inner(inner) {}

    // Only ever grows; playSlides takes the difference between two readings, so several runs can
    // share one library.
    int imageRequests = 0;

    AuthorizationStatus authorizationStatus() const override { return m_inner.authorizationStatus(); }
    QString libraryRoot() const override { return m_inner.libraryRoot(); }
    QString chosenLibraryRoot() const override { return m_inner.chosenLibraryRoot(); }
    AuthorizationStatus setLibraryRoot(const QString &path) override { return m_inner.setLibraryRoot(path); }
    LibraryState state() const override { return m_inner.state(); }
    QList<PhotoAsset> fetchAssets(const QStringList &ids) const override { return m_inner.fetchAssets(ids); }
    QList<PhotoAsset> fetchAssetsInDateRanges(const QList<DateRange> &ranges, const AssetFilter &filter) const override
    {
        return m_inner.fetchAssetsInDateRanges(ranges, filter);
    }
    std::optional<PhotoAsset> oldestDatedAsset() const override { return m_inner.oldestDatedAsset(); }
    QList<PhotoResource> assetResources(const QString &id) const override { return m_inner.assetResources(id); }
    QList<PhotoCollection> topLevelUserCollections() const override { return m_inner.topLevelUserCollections(); }
    QList<PhotoCollection> smartAlbums() const override { return m_inner.smartAlbums(); }
    std::optional<PhotoCollection> fetchCollection(const QString &id) const override
    {
        return m_inner.fetchCollection(id);
    }
    std::optional<QList<PhotoAsset>> fetchCollectionAssets(const QString &id, const AssetFilter &filter,
                                                           AssetSort sort) const override
    {
        return m_inner.fetchCollectionAssets(id, filter, sort);
    }
    ImageRequestID requestImage(const PhotoAsset &asset, QSize targetSize, ContentMode contentMode,
                                const ImageRequestOptions &options, ImageResultHandler handler) override
    {
        // Synchronous requests are passed on without being counted.
        if (!options.synchronous)
            ++imageRequests;
        return m_inner.requestImage(asset, targetSize, contentMode, options, std::move(handler));
    }
    ImageRequestID requestPlayerItem(const PhotoAsset &asset, const VideoRequestOptions &options,
                                     VideoResultHandler handler) override
    {
        return m_inner.requestPlayerItem(asset, options, std::move(handler));
    }
    ImageRequestID requestVideo(const PhotoAsset &asset, const VideoRequestOptions &options,
                                VideoResultHandler handler) override
    {
        return m_inner.requestVideo(asset, options, std::move(handler));
    }
    void cancelImageRequest(ImageRequestID id) override { m_inner.cancelImageRequest(id); }
    void writeResource(const PhotoResource &resource, const QString &path, const ResourceWriteOptions &options,
                       ResourceWriteCompletion completion, CancelToken token) override
    {
        m_inner.writeResource(resource, path, options, std::move(completion), std::move(token));
    }

private:
    // Not owned: the wrapped library must outlive this one.
    PhotoLibrary &m_inner;
};

// The highest resident size of the whole process so far, in KiB on Linux. It never falls, so a
// later reading also covers everything done before, the writing of the test photos included.
long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Blocks the caller but keeps the event loop turning, so completions delivered through it can
// arrive. T must be default constructible for the fallback in the last line.
template <class T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    // Writes to a local through a reference. That holds because this function returns only once
    // the value is there; after ten minutes without one, qFatal ends the process instead.
    task.then([&result](T value) { result = std::move(value); });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 600000))
        qFatal("a load did not finish");
    return result ? std::move(*result) : T{};
}

// A folder of test photos and the library over it. Call create first, then add extra files, then
// open, which scans what is there. Members are destroyed from last to first: the counter before
// the library it wraps, and both before the two folders.
struct Library
{
    QTemporaryDir root;
    // Apart from the photo folder, so the library's cache and index files do not lie in the tree
    // it scans.
    QTemporaryDir cache;
    std::unique_ptr<FolderPhotoLibrary> folder;
    std::unique_ptr<CountingLibrary> counting;

    // `count` copies of one photo-like JPEG of `size`, plus any extra files.
    bool create(int count, QSize size)
    {
        const QString first = root.filePath(QStringLiteral("photo-000.jpg"));
        if (!media::writeCameraLikeJpeg(first, size))
            return false;
        // Starts at 1 because the original is number 000. Numbers are padded to three digits, so 7
        // gives photo-007.jpg; playSlides builds its identifiers by the same pattern.
        for (int i = 1; i < count; ++i)
            QFile::copy(first, root.filePath(QStringLiteral("photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
        return true;
    }

    void open()
    {
        FolderPhotoLibrary::Options options;
        options.cacheDirectory = cache.filePath(QStringLiteral("library"));
        options.indexPath = cache.filePath(QStringLiteral("index.sqlite"));
        folder = std::make_unique<FolderPhotoLibrary>(Scheduler::system(), Clock::system(), options);
        // Attached before the root is set, so a scan that finishes within setLibraryRoot is
        // recorded too.
        QSignalSpy finished(folder.get(), &FolderPhotoLibrary::scanFinished);
        folder->setLibraryRoot(root.path());
        // Waits only if the signal has not come yet: wait() looks for a new emission and would
        // otherwise sit out its full ten minutes.
        if (finished.isEmpty())
            finished.wait(600000);
        counting = std::make_unique<CountingLibrary>(*folder);
    }
};

// The decode limit is the screen with 15 percent added to each side: 1920 x 1.15 = 2208 and 1080 x
// 1.15 = 1242. Panoramas are limited by height alone, to the height of the screen.
AssetLoader::Options playerOptions(const QString &temporaryParent)
{
    AssetLoader::Options options;
    options.temporaryParent = temporaryParent;
    // A 1920 x 1080 screen at device pixel ratio 1, with room for the Ken Burns zoom.
    options.photoDecodeLimit = QSize(2208, 1242);
    options.panoramaDecodeHeight = 1080;
    return options;
}

struct SlideRun
{
    int shown = 0;
    int cachedWhenShown = 0;
    // Slides that enter the cache rate, which are all but the first two: 58 of 60.
    int counted = 0;
    // Covers the whole run, with the first two slides and the prefetches, so it is divided by
    // `shown` and not by `counted`.
    int decodes = 0;
};

SlideRun playSlides(Library &library, int slides, double slideSeconds)
{
    // A new loader for each run, so one slide duration does not profit from what the loader kept
    // during the last.
    AssetLoader loader(*library.counting, Scheduler::system(), playerOptions(library.cache.path()));
    QList<MediaRef> items;
    for (int i = 0; i < slides; ++i)
        items.append({QStringLiteral("photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0')), MediaKind::photo});
    SlideRun run;
    const int decodesBefore = library.counting->imageRequests;
    for (int i = 0; i < slides; ++i) {
        QElapsedTimer slide;
        slide.start();
        // Asked before load, so the answer shows what prefetching achieved and not what this load
        // brings in.
        const bool cached = loader.isCached(items.at(i).localIdentifier, MediaKind::photo);
        // The first two slides have had little or no time to be prefetched and would lower the
        // rate on short runs.
        if (i >= 2) {
            ++run.counted;
            run.cachedWhenShown += cached ? 1 : 0;
        }
        if (!await(loader.load(items.at(i), false, std::nullopt)))
            qFatal("load failed: %s", qPrintable(items.at(i).localIdentifier));
        ++run.shown;
        // mid() stops at the end of the list, so the last slides pass fewer items and the very
        // last passes none.
        loader.prefetch(items.mid(i + 1, prefetchLookahead(slideSeconds)), items.at(i).localIdentifier, std::nullopt);
        // Loading counts towards the slide's time: a 1 s slide that took 300 ms to load waits
        // another 700 ms. When the load took longer than the slide, the next one follows at once.
        const qint64 remaining = qint64(slideSeconds * 1000) - slide.elapsed();
        // Waits by running the event loop, so prefetches can go on during the pause.
        if (remaining > 0)
            QTest::qWait(int(remaining));
    }
    run.decodes = library.counting->imageRequests - decodesBefore;
    loader.cleanUp();
    return run;
}

// Makes its own loader, so nothing is cached in it. `limited` selects the player's decode limits;
// without it the loader runs with its default options.
double coldLoadMs(PhotoLibrary &library, const QString &id, MediaKind kind, const QString &temporaryParent,
                  bool limited)
{
    AssetLoader loader(library, Scheduler::system(), limited ? playerOptions(temporaryParent) : AssetLoader::Options{});
    QElapsedTimer timer;
    timer.start();
    const auto loaded = await(loader.load({id, kind}, false, std::nullopt));
    if (!loaded)
        qFatal("cold load failed: %s", qPrintable(id));
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The folder library remembers its root in the settings: keep the user's own untouched.
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    // Drops the program name.
    QStringList arguments = app.arguments().mid(1);

    // value(0) gives an empty string when there are no arguments, where at(0) would fail.
    if (arguments.value(0) == QStringLiteral("--rss48")) {
        Library library;
        if (!library.create(30, QSize(8000, 6000)))
            qFatal("could not write the photos");
        library.open();
        const SlideRun run = playSlides(library, 30, 1.0);
        out << QString::asprintf(
            "48 MP at 1 s, %d slides: peak RSS %.0f MiB (target < 1024 MiB), %.2f decodes per item\n", run.shown,
            double(peakRssKiB()) / 1024.0, double(run.decodes) / run.shown);
        return 0;
    }

    // takeFirst removes the slide count, so the loop below sees only the durations.
    const int slides = arguments.isEmpty() ? 60 : arguments.takeFirst().toInt();
    QList<double> durations;
    for (const QString &argument : arguments)
        durations.append(argument.toDouble());
    if (durations.isEmpty())
        durations = {1, 2, 3, 5};

    Library library;
    if (!library.create(std::max(slides, 1), QSize(6000, 4000)))
        qFatal("could not write the photos");
    // The HEIC file is optional: without an encoder writeHeic is not called, and a failed write
    // only drops that figure. The panorama below is required.
    const bool haveHeic = media::canWriteHeic()
        && media::writeHeic(library.root.filePath(QStringLiteral("photo.heic")), QSize(4032, 3024)).ok();
    if (!media::writeCameraLikeJpeg(library.root.filePath(QStringLiteral("panorama.jpg")), QSize(16000, 4000)))
        qFatal("could not write the panorama");
    // Comes after the last file is written, because the scan in open() has to find them all.
    library.open();

    // Cold loads first, before any run has warmed the file cache for other files; each file is
    // loaded once per figure, so page cache effects stay as in a first show.
    out << QString::asprintf(
        "cold load 24 MP JPEG, player size: %.1f ms (target < 400 ms)\n",
        coldLoadMs(*library.folder, QStringLiteral("photo-000.jpg"), MediaKind::photo, library.cache.path(), true));
    // Another file than the one above, which its own load has already brought into the page cache.
    out << QString::asprintf(
        "cold load 24 MP JPEG, full size:   %.1f ms\n",
        coldLoadMs(*library.folder, QStringLiteral("photo-001.jpg"), MediaKind::photo, library.cache.path(), false));
    if (haveHeic) {
        out << QString::asprintf(
            "cold load 12 MP HEIC, player size: %.1f ms\n",
            coldLoadMs(*library.folder, QStringLiteral("photo.heic"), MediaKind::photo, library.cache.path(), true));
    }
    out << QString::asprintf(
        "cold load 16000 x 4000 panorama, stage height: %.1f ms\n",
        coldLoadMs(*library.folder, QStringLiteral("panorama.jpg"), MediaKind::panorama, library.cache.path(), true));
    // Shows the cold figures before the long part: 60 slides at 1, 2, 3 and 5 s take 660 s, or
    // eleven minutes.
    out.flush();

    for (const double seconds : durations) {
        const SlideRun run = playSlides(library, slides, seconds);
        out << QString::asprintf("%d slides at %.0f s: cached when shown %d/%d after the first two, "
                                 "%.2f decodes per shown item (target <= 1.05)\n",
                                 run.shown, seconds, run.cachedWhenShown, run.counted, double(run.decodes) / run.shown);
        out.flush();
    }
    // The peak of everything above, the full-size load and the writing of the photos included.
    out << QString::asprintf("peak RSS %.0f MiB\n", double(peakRssKiB()) / 1024.0);
    return 0;
}
