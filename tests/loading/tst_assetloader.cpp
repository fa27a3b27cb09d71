// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoaderHarness.h"
#include "loading/LivePhotoLoading.h"
#include "loading/PrefetchCoordinator.h"
#include "loading/VideoLoading.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace tavrino;
using test::LoaderHarness;

namespace {

// Exercises the asset loader against a fake library, scheduler and clock: photos and their cache,
// videos with their chain of streaming, download and export, and Live Photo clips written to a
// private folder. A test first scripts how the library answers, then makes the loader, whose
// options are fixed from then on, and runs a load to its end or starts it and steps the time until
// something happens. What the loader did is read from the library's call counts, the captured log
// lines, the loader's caches and the files on disk. A log capture has to exist before the step
// whose lines it should hold. Time passes only when a test advances it, so waits of seconds cost
// nothing and can be compared exactly.
MediaRef ref(const char *id, MediaKind kind = MediaKind::photo)
{
    return {QString::fromUtf8(id), kind};
}

// Uses lstat so that a symbolic link would show its own mode and not its target's. The mask keeps
// the set-user, set-group and sticky bits, so comparing with 0600 also rules those out. A path
// that cannot be read gives -1, which equals no expected mode.
int modeOf(const QString &path)
{
    // The struct keyword is needed because the function stat hides the type of the same name. The
    // empty braces set the fields to zero.
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

// The loader's files, partial ones included; the folder's lock is not one of them.
QStringList filesIn(const QString &directory)
{
    // Hidden files are listed so that a partial file with a leading dot would be noticed. A folder
    // that does not exist also gives an empty list, so tests that care about the folder itself
    // check it separately.
    QStringList files = QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    files.removeOne(u".lock"_s);
    return files;
}

// The message ends up in the loader's log lines, so tests give each strategy its own text to tell
// which one failed.
PhotoError failure(const char *message)
{
    return {PhotoError::writeFailed, QString::fromUtf8(message)};
}

} // namespace

// Has no members that hold state: what a test needs is local to it, so no cache, clock or folder
// carries over between tests or data rows.
class AssetLoaderTest : public QObject
{
    Q_OBJECT

private slots:
    void photoLoadsOnceAndStaysCached();
    void clipsInTheCacheAreHandedOutOnce();
    void absentResultsLeaveTheCacheAlone_data();
    void absentResultsLeaveTheCacheAlone();
    void isCachedByKind();
    void photoDecodeSizeStaysWithinTheDisplay_data();
    void photoDecodeSizeStaysWithinTheDisplay();
    void cancellingAPhotoLoadCancelsTheRequest();

    void streamingAppliesTheLimit_data();
    void streamingAppliesTheLimit();
    void bufferingMonitorEndsOnceTheLimitIsBuffered();
    void aVideoOnTheDiskUnderALimitReportsNoDownload();
    void videoFallbackChain_data();
    void videoFallbackChain();
    void allStrategiesFailingLogsTheWholeSequence();
    void cancellingStopsTheChain_data();
    void cancellingStopsTheChain();
    void downloadProgressLogsAndStops_data();
    void downloadProgressLogsAndStops();
    void exportPicksTheUneditedVideoAndIsReused();

    void livePhotoClipIsWrittenPrivatelyOnceAndReused();
    void livePhotoWithoutClipOrStillFallsBack_data();
    void livePhotoWithoutClipOrStillFallsBack();
    void hostileResourceNamesStayInsideThePrivateFolder_data();
    void hostileResourceNamesStayInsideThePrivateFolder();
    void loadWaitsForAnExportInFlight();
    void livePhotosWithLookAlikeIdentifiersKeepTheirOwnClips_data();
    void livePhotosWithLookAlikeIdentifiersKeepTheirOwnClips();
    void aWriteThatOutlivesItsLoaderLeavesNothing_data();
    void aWriteThatOutlivesItsLoaderLeavesNothing();
    void cleanUpEmptiesThePrivateFolderAndStaysUsable();
};

// The second load has to come from the cache. Equal cache keys show that both results share the
// same image data, and the single requestImage call shows that the library was not asked again.
void AssetLoaderTest::photoLoadsOnceAndStaysCached()
{
    LoaderHarness h;
    h.addPhoto(u"a.jpg"_s);
    AssetLoader &loader = h.make();
    const auto first = h.run(loader.load(ref("a.jpg"), false, std::nullopt));
    const auto second = h.run(loader.load(ref("a.jpg"), false, std::nullopt));
    QVERIFY(first && second);
    QCOMPARE(first->kind, LoadedAsset::Kind::photo);
    QCOMPARE(second->image.cacheKey(), first->image.cacheKey());
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestImage), 1);
    QVERIFY(loader.assetCache().contains(u"a.jpg"_s));
    QCOMPARE(h.library.lastImageOptions().deliveryMode, ImageDeliveryMode::highQualityFormat);
    QVERIFY(h.library.lastImageOptions().networkAccessAllowed);
}

// A cached video item leaves the cache when a load takes it, so two loads do not get the same
// player item. Photos differ: photoLoadsOnceAndStaysCached finds the entry still there after two
// loads.
void AssetLoaderTest::clipsInTheCacheAreHandedOutOnce()
{
    LoaderHarness h;
    h.addVideo(u"v.mov"_s);
    AssetLoader &loader = h.make();
    // Puts an item in the cache by hand. Its path does not exist, which lets the test tell the
    // cached item apart from one the library would supply.
    loader.cacheAsset(LoadedAsset::video(VideoItem::fromLocalFile(u"/nowhere/v.mov"_s)), u"v.mov"_s);
    const auto first = h.run(loader.load(ref("v.mov", MediaKind::video), false, std::nullopt));
    QVERIFY(first && first->videoItem);
    QVERIFY(!loader.assetCache().contains(u"v.mov"_s));
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestPlayerItem), 0);
    // The second load misses the cache and asks the library.
    const auto second = h.run(loader.load(ref("v.mov", MediaKind::video), false, std::nullopt));
    QVERIFY(second && second->videoItem);
    QVERIFY(second->videoItem != first->videoItem);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestPlayerItem), 1);
}

// The fetches column tells how far a load gets. A token that is already cancelled stops it before
// the asset is looked up, so 0; a missing asset and a failing image request are both noticed after
// one lookup, so 1.
void AssetLoaderTest::absentResultsLeaveTheCacheAlone_data()
{
    QTest::addColumn<bool>("inLibrary");
    QTest::addColumn<bool>("cancelledBefore");
    QTest::addColumn<bool>("imageFails");
    QTest::addColumn<int>("fetches");
    QTest::newRow("asset gone") << false << false << false << 1;
    QTest::newRow("token cancelled before") << true << true << false << 0;
    QTest::newRow("request fails") << true << false << true << 1;
}

void AssetLoaderTest::absentResultsLeaveTheCacheAlone()
{
    QFETCH(bool, inLibrary);
    QFETCH(bool, cancelledBefore);
    QFETCH(bool, imageFails);
    QFETCH(int, fetches);
    LoaderHarness h;
    if (inLibrary)
        h.addPhoto(u"a.jpg"_s);
    if (imageFails)
        h.library.setScript(FakePhotoLibrary::RequestKind::image, {Duration::zero(), failure("kaputt")});
    AssetLoader &loader = h.make();
    CancelSource cancel;
    if (cancelledBefore)
        cancel.cancel();
    const auto result = h.run(loader.load(ref("a.jpg"), false, std::nullopt, cancel.token()));
    QVERIFY(!result);
    // A failed or cancelled load must not leave an entry behind, or later loads of the same
    // identifier would be answered from it.
    QCOMPARE(loader.assetCache().count(), 0);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::fetchAssets), fetches);
}

// What counts as cached depends on the kind: a photo needs its entry in the asset cache, while a
// video or Live Photo needs a recorded file that is still on disk.
void AssetLoaderTest::isCachedByKind()
{
    LoaderHarness h;
    h.addPhoto(u"p.jpg"_s);
    h.addVideo(u"v.mov"_s);
    h.addPhoto(u"l.heic"_s, QSize(4032, 3024), MediaSubtype::photoLive);
    AssetLoader &loader = h.make();
    QVERIFY(!loader.isCached(u"p.jpg"_s, MediaKind::photo));
    h.run(loader.load(ref("p.jpg"), false, std::nullopt));
    QVERIFY(loader.isCached(u"p.jpg"_s, MediaKind::photo));

    // The export is called directly because an ordinary load would stream the video and leave no
    // file to record.
    QVERIFY(h.run(loader.videos().exportVideoLocally(*h.library.fetchAsset(u"v.mov"_s), u"v.mov"_s)));
    QVERIFY(loader.isCached(u"v.mov"_s, MediaKind::video));
    h.run(loader.livePhotos().loadLivePhotoOrFallback(*h.library.fetchAsset(u"l.heic"_s), u"l.heic"_s, true));
    QVERIFY(loader.isCached(u"l.heic"_s, MediaKind::livePhoto));
    // A photo's cache entry is the only thing that makes it cached; a vanished file ends the rest.
    QFile::remove(loader.videoURLCache().value(u"v.mov"_s));
    // The path is still recorded here but the file is gone, so the check has to look at the disk
    // and not only at the record.
    QVERIFY(!loader.isCached(u"v.mov"_s, MediaKind::video));
    // The Live Photo's clip is still there, but asking for the same identifier as a photo must not
    // find it.
    QVERIFY(!loader.isCached(u"l.heic"_s, MediaKind::photo));
}

// A zero panorama height or an unset limit selects the default. Ordinary photos are fitted into
// the limit box, panoramas by height alone, and the texture limit applies on top, even when the
// full size is asked for.
void AssetLoaderTest::photoDecodeSizeStaysWithinTheDisplay_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<bool>("panorama");
    QTest::addColumn<QSize>("limit");
    QTest::addColumn<int>("panoramaHeight");
    QTest::addColumn<int>("texture");
    QTest::addColumn<bool>("fullSize");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("full size asked for") << QSize(8000, 6000) << false << QSize() << 0 << 16384 << true
                                         << QSize(8000, 6000);
    // The width decides: 8192 / 20000 is 0.4096, and 5000 times that is 2048.
    QTest::newRow("full size within texture limit")
        << QSize(20000, 5000) << true << QSize() << 0 << 8192 << true << QSize(8192, 2048);
    // Without a screen (these tests run without a GUI) the box is a 4K screen's.
    QTest::newRow("48 MP by default") << QSize(8000, 6000) << false << QSize() << 0 << 16384 << false
                                      << QSize(3312, 2484);
    // The height is the tighter side: 2484 / 6000 is 0.414 against 4416 / 8000 at 0.552, so the
    // width becomes 8000 x 0.414 = 3312.
    QTest::newRow("48 MP on a 4K screen")
        << QSize(8000, 6000) << false << QSize(4416, 2484) << 0 << 16384 << false << QSize(3312, 2484);
    // 1242 / 4000 is 0.3105, which makes the width 931.5; the expected value is rounded down.
    QTest::newRow("portrait keeps aspect")
        << QSize(3000, 4000) << false << QSize(2208, 1242) << 0 << 16384 << false << QSize(931, 1242);
    QTest::newRow("small photo never grows")
        << QSize(800, 600) << false << QSize(2208, 1242) << 0 << 16384 << false << QSize(800, 600);
    // Scaling 4000 down to 1080 leaves a width of 4320, well beyond the box's 2208. A panorama is
    // wider than the display on purpose, so the box width must not cut it down.
    QTest::newRow("panorama at stage height")
        << QSize(16000, 4000) << true << QSize(2208, 1242) << 1080 << 16384 << false << QSize(4320, 1080);
    // With no panorama height given the box height 1242 stands in for it, and the width follows as
    // 16000 x 1242 / 4000 = 4968.
    QTest::newRow("panorama at the box height by default")
        << QSize(16000, 4000) << true << QSize(2208, 1242) << 0 << 16384 << false << QSize(4968, 1242);
    // A height of 2000 would need a width of 20000. The texture limit brings that down to 8192,
    // and the height with it to 819.2, rounded down.
    QTest::newRow("panorama within texture limit")
        << QSize(40000, 4000) << true << QSize() << 2000 << 8192 << false << QSize(8192, 819);
    // Without pixel sizes there is no aspect ratio to keep, so the whole box is the answer; the
    // next row gets a square of the texture limit because it asks for the full size.
    QTest::newRow("unknown size fits the box")
        << QSize(0, 0) << false << QSize(100, 100) << 0 << 16384 << false << QSize(100, 100);
    QTest::newRow("unknown size, full size asked for")
        << QSize(0, 0) << false << QSize(100, 100) << 0 << 8192 << true << QSize(8192, 8192);
}

// Asks decodeSize directly, with an asset that carries nothing but its pixel size. No image is
// requested, so a wrong size points at the arithmetic and not at the load around it.
void AssetLoaderTest::photoDecodeSizeStaysWithinTheDisplay()
{
    QFETCH(QSize, pixels);
    QFETCH(bool, panorama);
    QFETCH(QSize, limit);
    QFETCH(int, panoramaHeight);
    QFETCH(int, texture);
    QFETCH(bool, fullSize);
    QFETCH(QSize, expected);
    LoaderHarness h;
    AssetLoader::Options options;
    options.photoDecodeLimit = limit;
    options.panoramaDecodeHeight = panoramaHeight;
    options.maxTextureSize = texture;
    options.fullSizePhotos = fullSize;
    AssetLoader &loader = h.make(options);
    PhotoAsset asset;
    asset.pixelWidth = pixels.width();
    asset.pixelHeight = pixels.height();
    QCOMPARE(loader.decodeSize(asset, panorama), expected);
}

void AssetLoaderTest::cancellingAPhotoLoadCancelsTheRequest()
{
    LoaderHarness h;
    h.addPhoto(u"a.jpg"_s);
    h.library.setScript(FakePhotoLibrary::RequestKind::image, {1s});
    AssetLoader &loader = h.make();
    CancelSource cancel;
    auto outcome = h.start(loader.load(ref("a.jpg"), false, std::nullopt, cancel.token()));
    // The request takes one second, so after 100 ms it is under way and not yet answered.
    // Cancelling earlier could stop the load before there was a request to cancel.
    h.scheduler.advance(100ms);
    cancel.cancel();
    h.settle([&] { return outcome->done; });
    QVERIFY(!outcome->value);
    // The cancellation has to reach the library: one request withdrawn and none left pending, not
    // merely a result that is thrown away.
    QCOMPARE(h.library.cancelledRequests().size(), 1);
    QCOMPARE(h.library.pendingRequestCount(), 0);
    QVERIFY(outcome->endedAt < h.clock.monotonicNow() + 1s);
    QCOMPARE(loader.assetCache().count(), 0);
}

void AssetLoaderTest::streamingAppliesTheLimit_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("maxDuration");
    QTest::addColumn<bool>("limited");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no limit") << 60.0 << -1.0 << false << QString();
    QTest::newRow("zero") << 60.0 << 0.0 << false << QString();
    QTest::newRow("not a number") << 60.0 << qQNaN() << false << QString();
    QTest::newRow("equal to duration")
        << 10.0 << 10.0 << false
        << u"debug [v.mov] Streaming: maxDuration 10.0s >= video duration 10.0s, no limit needed"_s;
    QTest::newRow("slightly longer")
        << 10.05 << 10.0 << true
        << u"info [v.mov] Streaming: set preferredForwardBufferDuration=10.0s, forwardPlaybackEndTime=10.0s"_s;
}

void AssetLoaderTest::streamingAppliesTheLimit()
{
    QFETCH(double, duration);
    QFETCH(double, maxDuration);
    QFETCH(bool, limited);
    QFETCH(QString, logged);
    LoaderHarness h;
    h.addVideo(u"v.mov"_s, duration);
    AssetLoader &loader = h.make();
    test::LogCapture log("AssetLoader");
    // NaN is not less than zero, so it gets past this test and reaches the loader as a limit,
    // which is what its row needs.
    const std::optional<double> limit = maxDuration < 0 ? std::nullopt : std::optional<double>(maxDuration);
    const auto result = h.run(loader.load(ref("v.mov", MediaKind::video), false, limit));
    QVERIFY(result && result->kind == LoadedAsset::Kind::video);
    QCOMPARE(result->videoItem->forwardPlaybackEndTime().has_value(), limited);
    QCOMPARE(result->videoItem->preferredForwardBufferDuration(), limited ? maxDuration : 0.0);
    // Only a limited stream gets a monitor, since without a limit there is no point at which
    // enough has been buffered.
    QCOMPARE(loader.bufferingMonitorIdentifiers().size(), limited ? 1 : 0);
    if (!logged.isEmpty())
        QVERIFY2(log.lines().contains(logged), qPrintable(log.lines().join(u'\n')));
    // Holds for the rows without an expected line too: a stream without a limit must not log that
    // one was set.
    QCOMPARE(log.matching(u"preferredForwardBufferDuration"_s).size(), limited ? 1 : 0);
    QVERIFY(log.lines().contains(u"debug [v.mov] Streaming: asset is playable"_s));
    QVERIFY(log.lines().contains(u"info [v.mov] Streaming: buffering verified, playback ready"_s));
    // Neither a download nor an export was asked for, so the result came from streaming itself and
    // not from a fallback that happened to succeed.
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestVideo), 0);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::writeResource), 0);
}

// Follows a monitor from its start to its end. It stays while nothing is buffered, ends once the
// loaded ranges add up to the limit, and leaves no timer behind.
void AssetLoaderTest::bufferingMonitorEndsOnceTheLimitIsBuffered()
{
    LoaderHarness h;
    h.addVideo(u"v.mov"_s, 60.0);
    AssetLoader &loader = h.make();
    test::LogCapture log("AssetLoader");
    const auto first = h.run(loader.load(ref("v.mov", MediaKind::video), false, 10.0));
    // A second stream of the same video replaces the first monitor.
    const auto second = h.run(loader.load(ref("v.mov", MediaKind::video), false, 10.0));
    QVERIFY(first && second);
    QCOMPARE(loader.bufferingMonitorIdentifiers(), QStringList{u"v.mov"_s});
    // A second passes with no loaded ranges. The monitor must neither give up nor report data in
    // that time.
    h.scheduler.advance(1s);
    QCOMPARE(loader.bufferingMonitorIdentifiers(), QStringList{u"v.mov"_s});
    QVERIFY(log.matching(u"sufficient data"_s).isEmpty());

    // The ranges are pairs of start and length, so these run from 0 to 4 and from 4 to 10.5
    // seconds. Together they hold 10.5 seconds, just over the limit of 10. They are set on the
    // second item because the first one's monitor was replaced.
    second->videoItem->setLoadedTimeRanges({{0.0, 4.0}, {4.0, 6.5}});
    h.scheduler.advance(250ms);
    QCOMPARE(log.matching(u"sufficient data"_s),
             QStringList{
                 u"info [v.mov] Streaming: buffered 10.5s of maxDuration 10.0s \u2014 sufficient data downloaded"_s});
    QVERIFY(loader.bufferingMonitorIdentifiers().isEmpty());
    QCOMPARE(h.scheduler.pendingCount(), 0);
}

// The loader's probe counts a file on the disk as loaded from start to end. Played in place under
// a limit, it gets the limit and nothing that reports, watches or cancels a download.
void AssetLoaderTest::aVideoOnTheDiskUnderALimitReportsNoDownload()
{
    LoaderHarness h;
    h.addVideo(u"v.mov"_s, 60.0);
    AssetLoader::Options options;
    // Replaces the harness's probe, which answers without touching the item. This one applies the
    // playability and the length of 60 seconds to the item, as the case of a file on disk needs.
    options.playabilityProbe = [](std::shared_ptr<VideoItem> item, CancelToken) -> QCoro::Task<bool> {
        item->applyPlayability({true, 60.0});
        co_return true;
    };
    AssetLoader &loader = h.make(std::move(options));
    test::LogCapture log("AssetLoader");
    const auto result = h.run(loader.load(ref("v.mov", MediaKind::video), false, 10.0));
    QVERIFY(result && result->kind == LoadedAsset::Kind::video);
    QCOMPARE(result->videoItem->forwardPlaybackEndTime(), std::optional(10.0));
    QVERIFY(log.contains(
        u"info [v.mov] Streaming: set preferredForwardBufferDuration=10.0s, forwardPlaybackEndTime=10.0s"_s));
    // Gives a monitor, had one been started, time to look at the item and report before the checks
    // that follow.
    h.scheduler.advance(1s);
    QVERIFY(loader.bufferingMonitorIdentifiers().isEmpty());
    QVERIFY2(!log.contains(u"sufficient data"_s) && !log.contains(u"cancelled download"_s),
             qPrintable(log.lines().join(u'\n')));
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::cancelImageRequest), 0);
    QCOMPARE(h.scheduler.pendingCount(), 0);
}

// Streaming is tried once; after that each attempt is a download followed by an export, up to
// three attempts. Waits of 1 and 2 seconds separate them, so success on the second attempt takes
// 1000 ms and on the third 3000 ms. The 5000 ms of the unplayable video is the probe's timeout.
void AssetLoaderTest::videoFallbackChain_data()
{
    QTest::addColumn<bool>("playable");
    QTest::addColumn<bool>("streamFails");
    QTest::addColumn<bool>("downloadFails");
    QTest::addColumn<int>("exportFailures");
    QTest::addColumn<bool>("expectResult");
    QTest::addColumn<int>("downloads");
    QTest::addColumn<int>("exports");
    QTest::addColumn<int>("elapsedMs");
    QTest::newRow("streaming succeeds") << true << false << false << 0 << true << 0 << 0 << 0;
    QTest::newRow("not playable: download") << false << false << false << 0 << true << 1 << 0 << 5000;
    QTest::newRow("stream fails: download") << true << true << false << 0 << true << 1 << 0 << 0;
    QTest::newRow("download fails: export") << true << true << true << 0 << true << 1 << 1 << 0;
    QTest::newRow("second attempt succeeds") << true << true << true << 1 << true << 2 << 2 << 1000;
    QTest::newRow("third attempt succeeds") << true << true << true << 2 << true << 3 << 3 << 3000;
    QTest::newRow("everything fails") << true << true << true << 3 << false << 3 << 3 << 3000;
}

void AssetLoaderTest::videoFallbackChain()
{
    QFETCH(bool, playable);
    QFETCH(bool, streamFails);
    QFETCH(bool, downloadFails);
    QFETCH(int, exportFailures);
    QFETCH(bool, expectResult);
    QFETCH(int, downloads);
    QFETCH(int, exports);
    QFETCH(int, elapsedMs);
    LoaderHarness h;
    h.addVideo(u"v.mov"_s);
    h.playable = playable;
    using Kind = FakePhotoLibrary::RequestKind;
    if (streamFails)
        h.library.setScript(Kind::playerItem, {Duration::zero(), failure("Stream kaputt")});
    if (downloadFails)
        h.library.setScript(Kind::video, {Duration::zero(), failure("Download kaputt")});
    // The write fails from the start. The callback given to settle clears this script once the
    // row's number of failures has been seen.
    if (exportFailures > 0)
        h.library.setScript(Kind::write, {Duration::zero(), failure("Export kaputt")});
    AssetLoader &loader = h.make();
    if (!playable) {
        // A probe that never answers: only the 5-second timeout ends the wait.
        AssetLoader::Options options;
        options.playabilityProbe = [&h](std::shared_ptr<VideoItem>, CancelToken token) -> QCoro::Task<bool> {
            // The sleep takes the token, so the probe can be woken when the loader gives up on it
            // and does not stay on the scheduler for an hour.
            co_await h.scheduler.sleep(1h, token);
            co_return false;
        };
        h.make(options);
    }
    const Duration started = h.now();
    // Goes through h.loader because the branch above may have made a second loader with the silent
    // probe.
    auto outcome = h.start(h.loader->load(ref("v.mov", MediaKind::video), false, 10.0));
    int failuresLeft = exportFailures;
    int exportsSeen = 0;
    h.settle([&] {
        const int writes = h.library.callCount(FakePhotoLibrary::Call::writeResource);
        // Counts the exports as they appear. With exportFailures at 1, the first write brings
        // failuresLeft to 0 and the script is cleared, so the second attempt's write succeeds.
        // This works because settle moves on by 10 ms at a time while the attempts are at least a
        // second apart. With 3 the script stays and the whole chain fails.
        if (writes > exportsSeen) {
            exportsSeen = writes;
            if (--failuresLeft == 0 && exportFailures < 3)
                h.library.setScript(Kind::write, {});
        }
        return outcome->done;
    });
    QVERIFY(outcome->done);
    QCOMPARE(outcome->value.has_value(), expectResult);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestVideo), downloads);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::writeResource), exports);
    // The end time is noted when the task finishes, so checks made afterwards do not add to it.
    QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(outcome->endedAt - started).count(), elapsedMs);
    QCOMPARE(h.library.pendingRequestCount(), 0);
    Q_UNUSED(loader);
}

// Compares the complete log, so a line that is missing, added or out of order fails the test. For
// three attempts that is 19 lines: 4 for streaming, 4 for each attempt, 2 for the retries and 1
// for giving up.
void AssetLoaderTest::allStrategiesFailingLogsTheWholeSequence()
{
    LoaderHarness h;
    h.addVideo(u"clip.mov"_s, 60.0);
    using Kind = FakePhotoLibrary::RequestKind;
    h.library.setScript(Kind::playerItem, {Duration::zero(), failure("Stream kaputt")});
    h.library.setScript(Kind::video, {Duration::zero(), failure("Download kaputt")});
    h.library.setScript(Kind::write, {Duration::zero(), failure("Export kaputt")});
    AssetLoader &loader = h.make();
    test::LogCapture log("AssetLoader");
    QVERIFY(!h.run(loader.load(ref("clip.mov", MediaKind::video), false, 10.0)));

    QStringList expected{
        u"info [clip.mov] Streaming: need 25% of video for 10.0s (total: 60.0s)"_s,
        u"info [clip.mov] Streaming: requestPlayerItem started"_s,
        u"critical [clip.mov] Streaming: requestPlayerItem failed: Stream kaputt"_s,
        u"info [clip.mov] Streaming: requestPlayerItem failed, falling back to full download"_s,
    };
    for (int attempt = 1; attempt <= 3; ++attempt) {
        expected << u"critical [clip.mov] requestAVAsset failed: Download kaputt"_s
                 << u"info [clip.mov] requestAVAsset failed, trying local export via PHAssetResourceManager\u2026"_s
                 << u"critical [clip.mov] Local video export failed: Export kaputt"_s
                 << QStringLiteral("critical [clip.mov] All video loading strategies failed (attempt %1/3)")
                        .arg(attempt);
        // The wait in seconds equals the number of the attempt that failed, and the last attempt
        // announces no retry.
        if (attempt < 3)
            expected << QStringLiteral("info [clip.mov] Retry %1/2 after %2.0 seconds\u2026").arg(attempt).arg(attempt);
    }
    expected << u"critical [clip.mov] Video loading failed after 3 attempts"_s;
    QCOMPARE(log.lines(), expected);
    // Nothing of a failed export is left behind.
    QCOMPARE(filesIn(loader.temporaryDirectory()), QStringList());
}

// The counts are those at the moment of cancelling and must not grow afterwards. In the wait
// before the third attempt two downloads and two exports have been made; during the first download
// there has been no export yet.
void AssetLoaderTest::cancellingStopsTheChain_data()
{
    QTest::addColumn<bool>("duringDownload");
    QTest::addColumn<int>("downloads");
    QTest::addColumn<int>("exports");
    QTest::newRow("during the 2 s wait") << false << 2 << 2;
    QTest::newRow("during a download") << true << 1 << 0;
}

void AssetLoaderTest::cancellingStopsTheChain()
{
    QFETCH(bool, duringDownload);
    QFETCH(int, downloads);
    QFETCH(int, exports);
    LoaderHarness h;
    h.addVideo(u"v.mov"_s);
    using Kind = FakePhotoLibrary::RequestKind;
    h.library.setScript(Kind::playerItem, {Duration::zero(), failure("Stream kaputt")});
    if (duringDownload) {
        // The download has to last for the test to cancel in the middle of it, so this script
        // gives no error and lets progress come in over time.
        h.library.setRemoteOnly(u"v.mov"_s);
        h.library.setScript(Kind::video, {Duration::zero(), std::nullopt, 10, 100ms});
    } else {
        h.library.setScript(Kind::video, {Duration::zero(), failure("Download kaputt")});
        h.library.setScript(Kind::write, {Duration::zero(), failure("Export kaputt")});
    }
    AssetLoader &loader = h.make();
    test::LogCapture log("AssetLoader");
    CancelSource cancel;
    auto outcome = h.start(loader.load(ref("v.mov", MediaKind::video), false, 10.0, cancel.token()));
    if (duringDownload)
        h.settle([&] { return log.contains(u"Video download progress: 30%"_s); });
    else
        h.settle([&] { return log.contains(u"Retry 2/2"_s); });
    QVERIFY(!outcome->done);
    // Marks where the log stands, so that the lines written because of the cancellation can be
    // looked at alone.
    const int linesBefore = int(log.lines().size());
    cancel.cancel();
    h.settle([&] { return outcome->done; });
    // Longer than the 2-second retry wait. A chain that ignored the cancellation would have
    // started its third attempt by now and raised the counts.
    h.scheduler.advance(10s);
    QVERIFY(outcome->done);
    QVERIFY(!outcome->value);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestVideo), downloads);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::writeResource), exports);
    QCOMPARE(h.library.pendingRequestCount(), 0);
    const QStringList after = log.lines().mid(linesBefore);
    // A running download reports its cancellation in one debug line and a wait reports nothing.
    // Neither may log a failed strategy or another retry, because cancelling is not an error.
    if (duringDownload) {
        QCOMPARE(h.library.cancelledRequests().size(), 1);
        QCOMPARE(after, QStringList{u"debug [v.mov] requestAVAsset cancelled"_s});
    } else {
        QCOMPARE(after, QStringList());
    }
}

// Percentages are rounded down, so 0.999 gives 99 and only a full 1.0 gives 100. An error is
// logged after the progress but does not ask for a stop; only a cancelled load does that, with a
// line of its own in place of the progress.
void AssetLoaderTest::downloadProgressLogsAndStops_data()
{
    QTest::addColumn<double>("progress");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("withError");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("stop");
    QTest::newRow("0.999 logs 99") << 0.999 << false << false
                                   << QStringList{u"debug [n] Video download progress: 99%"_s} << false;
    QTest::newRow("1.0 logs 100") << 1.0 << false << false << QStringList{u"debug [n] Video download progress: 100%"_s}
                                  << false;
    QTest::newRow("error goes on") << 0.5 << false << true
                                   << QStringList{u"debug [n] Video download progress: 50%"_s,
                                                  u"critical [n] Video download error: weg"_s}
                                   << false;
    QTest::newRow("cancelled load sets stop")
        << 0.42 << true << false << QStringList{u"debug [n] Video download cancelled at 42%"_s} << true;
}

void AssetLoaderTest::downloadProgressLogsAndStops()
{
    QFETCH(double, progress);
    QFETCH(bool, cancelled);
    QFETCH(bool, withError);
    QFETCH(QStringList, expected);
    QFETCH(bool, stop);
    test::LogCapture log("AssetLoader");
    CancelSource cancel;
    if (cancelled)
        cancel.cancel();
    // The handler needs only a name and a token, so it is called here without a loader or a
    // library.
    const DownloadProgressHandler handler = VideoLoading::downloadProgressHandler(u"n"_s, cancel.token());
    // Starts out false, so the flag ends up true only if the handler set it through the reference.
    bool stopFlag = false;
    handler(progress, withError ? std::optional<PhotoError>(failure("weg")) : std::nullopt, stopFlag);
    QCOMPARE(stopFlag, stop);
    QCOMPARE(log.lines(), expected);
}

// The export has to take the original recording, name the file after the identifier and record its
// path, so that a later load plays the file and leaves the library alone.
void AssetLoaderTest::exportPicksTheUneditedVideoAndIsReused()
{
    LoaderHarness h;
    PhotoAsset asset = test::AssetBuilder(u"Reise/A/B/C"_s).video(30.0);
    // The edited version is listed first, so choosing the first video resource would pick the
    // wrong one. The unedited one has no file name, yet the exported file must still end in .mov.
    asset.resources = {{u"Reise/A/B/C"_s, ResourceType::fullSizeVideo, u"edited.mov"_s, true},
                       {u"Reise/A/B/C"_s, ResourceType::video, QString(), true}};
    h.library.addAsset(asset);
    h.library.setResourceData(u"Reise/A/B/C"_s, ResourceType::video, "unedited");
    h.library.setResourceData(u"Reise/A/B/C"_s, ResourceType::fullSizeVideo, "edited");
    AssetLoader &loader = h.make();
    const auto exported = h.run(loader.videos().exportVideoLocally(*h.library.fetchAsset(u"Reise/A/B/C"_s), u"n"_s));
    QVERIFY(exported);
    const QString path = exported->videoItem->filePath();
    QCOMPARE(QFileInfo(path).absolutePath(), loader.temporaryDirectory());
    // The slashes of the identifier become underscores, so it cannot name a subfolder, and a UUID
    // in front keeps two exports of the same video from sharing a name.
    QVERIFY2(QRegularExpression(
                 u"^slideshow_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_Reise_A_B_C\\.mov$"_s)
                 .match(QFileInfo(path).fileName())
                 .hasMatch(),
             qPrintable(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("unedited"));
    // Readable and writable by the owner only, whatever the library's writer or the process's
    // umask would give.
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(loader.exportedVideoTempURLs(), QStringList{path});
    // The next load plays the exported file without asking the library.
    h.library.resetCallCounts();
    const auto loaded = h.run(loader.load(ref("Reise/A/B/C", MediaKind::video), false, 10.0));
    QVERIFY(loaded);
    QCOMPARE(loaded->videoItem->filePath(), path);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestPlayerItem), 0);
}

// The flag passed to load decides the form of the result. With false the Live Photo comes as a
// still together with its clip, with true as a plain video from the same file. One write has to
// serve both loads.
void AssetLoaderTest::livePhotoClipIsWrittenPrivatelyOnceAndReused()
{
    LoaderHarness h;
    h.addPhoto(u"X/L0/001"_s, QSize(4032, 3024), MediaSubtype::photoLive);
    AssetLoader &loader = h.make();
    test::LogCapture log("AssetLoader");
    const auto first = h.run(loader.load(ref("X/L0/001", MediaKind::livePhoto), false, std::nullopt));
    QVERIFY(first);
    QCOMPARE(first->kind, LoadedAsset::Kind::livePhotoVideo);
    QVERIFY(!first->image.isNull());
    const QString clip = first->videoItem->filePath();
    QCOMPARE(QFileInfo(clip).fileName(), u"slideshow_livephoto_X_L0_001-e0d0e5ef1b6e8023_001.mov"_s);
    QCOMPARE(QFileInfo(clip).absolutePath(), loader.temporaryDirectory());
    // The slash at the end matters: without it a folder beside the parent whose name merely begins
    // the same would pass.
    QVERIFY(loader.temporaryDirectory().startsWith(h.temporaryParent.path() + u'/'));
    QCOMPARE(modeOf(loader.temporaryDirectory()), 0700);
    QCOMPARE(modeOf(clip), 0600);
    // The clip is the only file, so no partial file of the write was left next to it.
    QCOMPARE(filesIn(loader.temporaryDirectory()), QStringList{QFileInfo(clip).fileName()});
    QVERIFY(log.lines().contains(
        u"debug [001] Live Photo paired video exported: slideshow_livephoto_X_L0_001-e0d0e5ef1b6e8023_001.mov"_s));

    const auto second = h.run(loader.load(ref("X/L0/001", MediaKind::livePhoto), true, std::nullopt));
    QVERIFY(second);
    QCOMPARE(second->kind, LoadedAsset::Kind::video);
    QCOMPARE(second->videoItem->filePath(), clip);
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::writeResource), 1);
    QVERIFY(log.lines().contains(
        u"debug [001] Live Photo video cache hit: slideshow_livephoto_X_L0_001-e0d0e5ef1b6e8023_001.mov"_s));
}

// Losing the clip still leaves a photo to show, so the first two rows succeed with the kind photo.
// Losing the still leaves nothing for a combined result, so the last row has none, and its
// expected kind is not looked at.
void AssetLoaderTest::livePhotoWithoutClipOrStillFallsBack_data()
{
    QTest::addColumn<bool>("hasClip");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<bool>("stillFails");
    QTest::addColumn<bool>("expectResult");
    QTest::addColumn<int>("expectedKind");
    QTest::newRow("no paired video") << false << false << false << true << int(LoadedAsset::Kind::photo);
    QTest::newRow("export fails") << true << true << false << true << int(LoadedAsset::Kind::photo);
    QTest::newRow("still fails twice") << true << false << true << false << 0;
}

void AssetLoaderTest::livePhotoWithoutClipOrStillFallsBack()
{
    QFETCH(bool, hasClip);
    QFETCH(bool, writeFails);
    QFETCH(bool, stillFails);
    QFETCH(bool, expectResult);
    QFETCH(int, expectedKind);
    LoaderHarness h;
    PhotoAsset asset = test::AssetBuilder(u"l.heic"_s).subtypes(MediaSubtype::photoLive);
    asset.pixelWidth = 400;
    asset.pixelHeight = 300;
    // Replaces the asset's resources with the still alone, so there is no paired clip to export.
    if (!hasClip)
        asset.resources = {{u"l.heic"_s, ResourceType::photo, u"l.heic"_s, true}};
    h.library.addAsset(asset);
    if (writeFails)
        h.library.setScript(FakePhotoLibrary::RequestKind::write, {Duration::zero(), failure("voll")});
    if (stillFails)
        h.library.setScript(FakePhotoLibrary::RequestKind::image, {Duration::zero(), failure("kaputt")});
    AssetLoader &loader = h.make();
    const auto result = h.run(loader.load(ref("l.heic", MediaKind::livePhoto), false, std::nullopt));
    QCOMPARE(result.has_value(), expectResult);
    if (result)
        QCOMPARE(int(result->kind), expectedKind);
    // The identifier must leave the set of running exports on failure as well. A load that finds
    // it there waits for that export, as loadWaitsForAnExportInFlight shows.
    QCOMPARE(loader.livePhotoExportingIdentifiers().size(), 0);
    // A clip that was written stays recorded even when the still failed.
    QCOMPARE(loader.livePhotoVideoURLCache().contains(u"l.heic"_s), hasClip && !writeFails);
}

// The names come from the library and may hold anything. Whatever they are, the clip has to end up
// as one file directly in the private folder, under the loader's own prefix. The last row adds a
// name of 600 characters, far more than a file name can hold.
void AssetLoaderTest::hostileResourceNamesStayInsideThePrivateFolder_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("resourceName");
    QTest::newRow("parent directories") << u"a/b.heic"_s << u"../../x"_s;
    QTest::newRow("absolute path") << u"c.heic"_s << u"/etc/passwd"_s;
    QTest::newRow("dot dot") << u"d.heic"_s << u".."_s;
    QTest::newRow("control characters") << u"e.heic"_s << u"a\nb\x01.mov"_s;
    QTest::newRow("identifier climbs") << u"../../../f"_s << u"f.mov"_s;
    QTest::newRow("very long") << u"g.heic"_s << QString(600, u'n') + u".mov"_s;
}

void AssetLoaderTest::hostileResourceNamesStayInsideThePrivateFolder()
{
    QFETCH(QString, identifier);
    QFETCH(QString, resourceName);
    LoaderHarness h;
    PhotoAsset asset = test::AssetBuilder(identifier).subtypes(MediaSubtype::photoLive);
    asset.pixelWidth = 400;
    asset.pixelHeight = 300;
    asset.resources = {{identifier, ResourceType::photo, u"still.heic"_s, true},
                       {identifier, ResourceType::pairedVideo, resourceName, true}};
    h.library.addAsset(asset);
    AssetLoader &loader = h.make();
    // Taken after the loader was made, so its own folder is already in the list and any further
    // entry must come from the load.
    const QStringList parentBefore = QDir(h.temporaryParent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const auto result = h.run(loader.load({identifier, MediaKind::livePhoto}, true, std::nullopt));
    QVERIFY(result && result->videoItem);
    const QFileInfo clip(result->videoItem->filePath());
    QCOMPARE(clip.absolutePath(), loader.temporaryDirectory());
    QVERIFY(clip.fileName().startsWith(u"slideshow_livephoto_"_s));
    // Counted in UTF-8 bytes because common file systems limit a name to 255 bytes, not
    // characters.
    QVERIFY(clip.fileName().toUtf8().size() <= 255);
    QCOMPARE(filesIn(loader.temporaryDirectory()).size(), 1);
    QCOMPARE(QDir(h.temporaryParent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), parentBefore);
    QVERIFY(!QFileInfo::exists(QDir(loader.temporaryDirectory()).absoluteFilePath(u"../../x"_s)));
}

void AssetLoaderTest::loadWaitsForAnExportInFlight()
{
    LoaderHarness h;
    h.addPhoto(u"l.heic"_s, QSize(400, 300), MediaSubtype::photoLive);
    // Keeps the export running for 350 ms, long enough for a second load to find it in flight.
    h.library.setScript(FakePhotoLibrary::RequestKind::write, {350ms});
    AssetLoader &loader = h.make();
    test::LogCapture log("AssetLoader");
    loader.prefetch({ref("l.heic", MediaKind::livePhoto)}, std::nullopt, std::nullopt);
    // The load may start only after the prefetch has registered its export. Started sooner, it
    // would find nothing to wait for and write the clip itself.
    h.settle([&] { return !loader.livePhotoExportingIdentifiers().isEmpty(); });
    const Duration started = h.now();
    auto outcome = h.start(loader.load(ref("l.heic", MediaKind::livePhoto), true, std::nullopt));
    h.settle([&] { return outcome->done; });
    QVERIFY(outcome->value && outcome->value->videoItem);
    // One write for the prefetch and the load together: the load took over the file instead of
    // exporting it a second time.
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::writeResource), 1);
    QVERIFY(log.contains(u"[l.heic] Live Photo video export already in flight, waiting\u2026"_s));
    // The prefetch logs under an empty name.
    QVERIFY(log.lines().contains(
        u"debug [] Live Photo paired video exported: slideshow_livephoto_l.heic-f93bd1f69428621a_l.mov"_s));
    // The write ends after 350 ms and the load after 400, so the load does not resume at the very
    // moment the export is done.
    QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(outcome->endedAt - started).count(), 400);
}

// Each pair would end up with the same file name if only the awkward characters were replaced or
// dropped, or the length cut. In the first row both identifiers turn into
// Urlaub_2023_Rom_IMG_0001.JPG once slashes become underscores. The clips' own names are equal
// within a pair, so they cannot tell the two apart either.
void AssetLoaderTest::livePhotosWithLookAlikeIdentifiersKeepTheirOwnClips_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("clipName");
    QTest::newRow("slash and underscore swap places")
        << u"Urlaub_2023/Rom/IMG_0001.JPG"_s << u"Urlaub/2023_Rom/IMG_0001.JPG"_s << u"IMG_0001.MOV"_s;
    QTest::newRow("clips without a name")
        << u"Urlaub_2023/Rom/IMG_0001.JPG"_s << u"Urlaub/2023_Rom/IMG_0001.JPG"_s << QString();
    QTest::newRow("backslash and slash") << u"a\\b.heic"_s << u"a/b.heic"_s << u"b.mov"_s;
    // The literal is split because a hexadecimal escape takes in all the hex digits that follow:
    // written in one piece, \x01b would be a single character and the b would be lost.
    QTest::newRow("control character dropped") << u"a\x01"
                                                  u"b.heic"_s
                                               << u"ab.heic"_s << u"ab.mov"_s;
    QTest::newRow("same start beyond the length cap")
        << QString(300, u'x') + u"/1.heic"_s << QString(300, u'x') + u"/2.heic"_s << u"clip.mov"_s;
}

void AssetLoaderTest::livePhotosWithLookAlikeIdentifiersKeepTheirOwnClips()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, clipName);
    LoaderHarness h;
    for (const QString &id : {first, second}) {
        PhotoAsset asset = test::AssetBuilder(id).subtypes(MediaSubtype::photoLive);
        asset.pixelWidth = 400;
        asset.pixelHeight = 300;
        asset.resources = {{id, ResourceType::photo, u"still.heic"_s, true},
                           {id, ResourceType::pairedVideo, clipName, true}};
        h.library.addAsset(asset);
        // Each clip holds its own identifier, so reading the file shows whose clip a load
        // returned.
        h.library.setResourceData(id, ResourceType::pairedVideo, "motion of " + id.toUtf8());
    }
    AssetLoader &loader = h.make();
    // Gives the bytes of the clip that a load returns. A load without a result or a file that
    // cannot be opened gives no bytes and so fails the comparison.
    const auto clipOf = [&](const QString &id) {
        const auto result = h.run(loader.load({id, MediaKind::livePhoto}, true, std::nullopt));
        QFile file(result && result->videoItem ? result->videoItem->filePath() : QString());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QCOMPARE(clipOf(first), "motion of " + first.toUtf8());
    QCOMPARE(clipOf(second), "motion of " + second.toUtf8());
    // The first clip is asked for again after the second was written. It must still hold its own
    // bytes, which a shared file name would have overwritten, and the count below shows that it
    // was not written again.
    QCOMPARE(clipOf(first), "motion of " + first.toUtf8());
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::writeResource), 2);
    QCOMPARE(filesIn(loader.temporaryDirectory()).size(), 2);
    QVERIFY(loader.livePhotoVideoURLCache().value(first) != loader.livePhotoVideoURLCache().value(second));
}

void AssetLoaderTest::aWriteThatOutlivesItsLoaderLeavesNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("video export") << int(MediaKind::video);
    QTest::newRow("Live Photo clip") << int(MediaKind::livePhoto);
}

// Destroys the loader while the library is still writing into its folder. The write must come to
// an end, the folder must go with whatever was written, and nothing may be logged about it.
void AssetLoaderTest::aWriteThatOutlivesItsLoaderLeavesNothing()
{
    QFETCH(int, kind);
    LoaderHarness h;
    if (MediaKind(kind) == MediaKind::video)
        h.addVideo(u"x.mov"_s);
    else
        h.addPhoto(u"x.mov"_s, QSize(400, 300), MediaSubtype::photoLive);
    // Streaming and download fail at once so that the video reaches the export. The Live Photo
    // writes its clip without them, so both rows come to the same 2-second write.
    h.library.setScript(FakePhotoLibrary::RequestKind::playerItem, {Duration::zero(), failure("Stream kaputt")});
    h.library.setScript(FakePhotoLibrary::RequestKind::video, {Duration::zero(), failure("Download kaputt")});
    h.library.setScript(FakePhotoLibrary::RequestKind::write, {2s});
    AssetLoader &loader = h.make();
    // Copied because the loader that knows the path is gone by the time the folder is checked.
    const QString directory = loader.temporaryDirectory();
    auto outcome = h.start(loader.load({u"x.mov"_s, MediaKind(kind)}, false, std::nullopt));
    h.settle([&] { return h.library.callCount(FakePhotoLibrary::Call::writeResource) == 1; });
    QVERIFY(QFileInfo::exists(directory));
    // Begins only now, so the expected failures of streaming and download are not in it and the
    // log has to stay empty.
    test::LogCapture log("AssetLoader");
    h.loader.reset();
    h.settle([&] { return h.library.pendingRequestCount() == 0 && !QFileInfo::exists(directory); }, 10s);
    QCOMPARE(h.library.pendingRequestCount(), 0);
    // The write's file went with the folder, and nothing failed that a line should report.
    QVERIFY(!QFileInfo::exists(directory));
    QCOMPARE(log.lines(), QStringList());
    // The load may be left unfinished or end without a result, but it must not hand out a clip
    // whose folder has been removed.
    QVERIFY(!outcome->done || !outcome->value);
}

// Fills the caches and the folder in different ways, then checks that one cleanUp empties them all
// and that the loader can still load afterwards.
void AssetLoaderTest::cleanUpEmptiesThePrivateFolderAndStaysUsable()
{
    LoaderHarness h;
    h.addPhoto(u"p.jpg"_s);
    h.addVideo(u"v.mov"_s);
    h.addPhoto(u"l.heic"_s, QSize(400, 300), MediaSubtype::photoLive);
    // With streaming and download failing, the video has to be exported and so leaves a file in
    // the folder for cleanUp to find.
    h.library.setScript(FakePhotoLibrary::RequestKind::playerItem, {Duration::zero(), failure("Stream kaputt")});
    h.library.setScript(FakePhotoLibrary::RequestKind::video, {Duration::zero(), failure("Download kaputt")});
    AssetLoader &loader = h.make();
    QVERIFY(h.run(loader.load(ref("p.jpg"), false, std::nullopt)));
    QVERIFY(h.run(loader.load(ref("v.mov", MediaKind::video), false, 10.0)));
    QVERIFY(h.run(loader.load(ref("l.heic", MediaKind::livePhoto), false, std::nullopt)));
    // A clip whose load was cancelled while writing stays on disk unrecorded, and still goes.
    h.addPhoto(u"m.heic"_s, QSize(400, 300), MediaSubtype::photoLive);
    h.library.setScript(FakePhotoLibrary::RequestKind::write, {100ms});
    CancelSource cancel;
    auto cancelled = h.start(loader.load(ref("m.heic", MediaKind::livePhoto), false, std::nullopt, cancel.token()));
    // The write takes 100 ms, so the cancellation falls in the middle of it.
    h.scheduler.advance(50ms);
    cancel.cancel();
    h.settle([&] { return cancelled->done; });
    QVERIFY(!cancelled->value);
    QVERIFY(loader.livePhotoExportingIdentifiers().isEmpty());
    // Three files: the exported video and the clips of l.heic and m.heic. The photo lives in
    // memory only. The third file is in no cache, so cleanUp has to go by the folder's contents
    // and not by the recorded paths.
    QCOMPARE(filesIn(loader.temporaryDirectory()).size(), 3);

    loader.cleanUp();
    QCOMPARE(filesIn(loader.temporaryDirectory()), QStringList());
    QCOMPARE(loader.assetCache().count(), 0);
    QVERIFY(loader.videoURLCache().isEmpty() && loader.livePhotoVideoURLCache().isEmpty());
    QVERIFY(loader.exportedVideoTempURLs().isEmpty() && loader.bufferingMonitorIdentifiers().isEmpty());
    // A second call finds nothing left to remove and must cause no trouble for the load that
    // follows.
    loader.cleanUp();
    QVERIFY(h.run(loader.load(ref("p.jpg"), false, std::nullopt)));

    const QString directory = loader.temporaryDirectory();
    // The loader's end takes the folder itself away, where cleanUp is only required to empty it.
    h.loader.reset();
    QVERIFY(!QFileInfo::exists(directory));
}

TAVRINO_TEST_MAIN(AssetLoaderTest)
#include "tst_assetloader.moc"
