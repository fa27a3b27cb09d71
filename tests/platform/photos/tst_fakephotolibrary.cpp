// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakePhotoLibrary.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tavrino;
using namespace std::chrono_literals;

namespace {

// Checks a scripted photo library against the request rules that callers rely on: when results
// arrive, how many there are, and what they say about cloud state, errors and cancellation. init()
// fills the library with two images and two videos, one of each kind remote-only. A test then sets
// a script, starts requests whose handlers append to a log, and advances the fake scheduler before
// it reads that log. Because time moves only when a test advances it, delays are exact and cost no
// real waiting. The last test covers change signals, root status and call counters instead of
// requests.
PhotoAsset makeAsset(const QString &id, MediaType type = MediaType::image)
{
    PhotoAsset asset;
    asset.localIdentifier = id;
    asset.mediaType = type;
    asset.pixelWidth = 400;
    asset.pixelHeight = 300;
    // The fixed UTC instant keeps the asset identical on every run and in every time zone.
    asset.creationDate = QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);
    return asset;
}

// Keeps each delivery in arrival order, so a test can check how many results came as well as what
// they held.
struct ImageLog
{
    QList<QPair<QImage, ImageResultInfo>> results;
    ImageResultHandler handler()
    {
        // The lambda captures the log by pointer, so the log must stay alive and in place until
        // the last result of its request has arrived.
        return [this](const QImage &image, const ImageResultInfo &info) { results.append({image, info}); };
    }
};

struct VideoLog
{
    // An empty optional records a request that ended without a video; the info beside it tells
    // why.
    QList<QPair<std::optional<VideoFile>, ImageResultInfo>> results;
    VideoResultHandler handler()
    {
        return [this](const std::optional<VideoFile> &video, const ImageResultInfo &info) {
            results.append({video, info});
        };
    }
};

} // namespace

class FakePhotoLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void imageRequestsFollowTheScript_data();
    void imageRequestsFollowTheScript();
    void synchronousRequestAnswersBeforeReturning();
    void opportunisticRequestMayDeliverAPreviewFirst();
    void cancelDeliversOneCancelledResult();
    void videoDownloadReportsProgressAndHonoursStop();
    void playerItemOfRemoteVideoFails();
    void writeResourceIsExclusiveAndCancellable();
    void changesStatusAndCallsAreObservable();

private:
    // Declared before the scheduler built on it, so it is destroyed after it. init() does not
    // replace it, so tests should rely on elapsed durations and not on absolute times.
    test::FakeClock m_clock;
    std::unique_ptr<test::FakeScheduler> m_scheduler;
    std::unique_ptr<FakePhotoLibrary> m_library;
};

void FakePhotoLibraryTest::init()
{
    m_scheduler = std::make_unique<test::FakeScheduler>(m_clock);
    m_library = std::make_unique<FakePhotoLibrary>(*m_scheduler);
    m_library->addAsset(makeAsset(QStringLiteral("local.jpg")));
    m_library->addAsset(makeAsset(QStringLiteral("remote.jpg")));
    // Adding the asset and marking it remote-only are separate steps, so the library knows the
    // identifier but has to report its content as being in the cloud.
    m_library->setRemoteOnly(QStringLiteral("remote.jpg"));
    m_library->addAsset(makeAsset(QStringLiteral("clip.mov"), MediaType::video));
    m_library->addAsset(makeAsset(QStringLiteral("cloud.mov"), MediaType::video));
    m_library->setRemoteOnly(QStringLiteral("cloud.mov"));
}

void FakePhotoLibraryTest::cleanup()
{
    // The library was built on a reference to the scheduler, so it has to go first.
    m_library.reset();
    m_scheduler.reset();
}

void FakePhotoLibraryTest::imageRequestsFollowTheScript_data()
{
    QTest::addColumn<QString>("asset");
    QTest::addColumn<bool>("network");
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("inCloud");
    QTest::addColumn<int>("errorCode");

    QTest::newRow("local") << "local.jpg" << false << 0 << true << false << 0;
    // A remote image without network access is not an error: the result has no image, inCloud is
    // set and the error code stays 0. Video requests differ, see
    // videoDownloadReportsProgressAndHonoursStop().
    QTest::newRow("remote without network") << "remote.jpg" << false << 0 << false << true << 0;
    QTest::newRow("remote with network") << "remote.jpg" << true << 0 << true << false << 0;
    QTest::newRow("scripted failure") << "local.jpg" << false << int(PhotoError::unreadable) << false << false
                                      << int(PhotoError::unreadable);
    // Network access is on here, so the missing image can only come from the unknown identifier
    // and not from a refused download.
    QTest::newRow("unknown asset") << "gone.jpg" << true << 0 << false << false << int(PhotoError::notFound);
}

void FakePhotoLibraryTest::imageRequestsFollowTheScript()
{
    QFETCH(QString, asset);
    QFETCH(bool, network);
    QFETCH(int, failure);
    FakePhotoLibrary::Script script;
    script.delay = 200ms;
    // A failure of 0 in the table means that none is scripted, so script.failure keeps its
    // default.
    if (failure)
        script.failure = PhotoError{failure, QStringLiteral("kaputt")};
    m_library->setScript(FakePhotoLibrary::RequestKind::image, asset, script);

    ImageLog log;
    ImageRequestOptions options;
    options.networkAccessAllowed = network;
    // The asset is built afresh from its identifier, so for "gone.jpg" the request carries a
    // well-formed asset that was never added to the library.
    m_library->requestImage(makeAsset(asset), QSize(100, 100), ContentMode::aspectFit, options, log.handler());
    // One millisecond short of the scripted 200 ms nothing may have arrived. The long advance that
    // follows passes the deadline and would also expose a surplus second result.
    m_scheduler->advance(199ms);
    QVERIFY(log.results.isEmpty());
    m_scheduler->advance(10s);
    QCOMPARE(log.results.size(), 1);
    const auto &[image, info] = log.results.first();
    QTEST(!image.isNull(), "image");
    QTEST(info.inCloud, "inCloud");
    QTEST(info.error ? info.error->code : 0, "errorCode");
    QVERIFY(!info.degraded);
    QVERIFY(!info.cancelled);
    // Fitting 400x300 into 100x100 scales by 0.25, the smaller of 100/400 and 100/300, which gives
    // 100x75.
    if (!image.isNull())
        QCOMPARE(image.size(), QSize(100, 75));
}

void FakePhotoLibraryTest::synchronousRequestAnswersBeforeReturning()
{
    ImageLog log;
    ImageRequestOptions options;
    options.synchronous = true;
    options.deliveryMode = ImageDeliveryMode::fastFormat;
    m_library->requestImage(makeAsset(QStringLiteral("remote.jpg")), QSize(32, 32), ContentMode::aspectFit, options,
                            log.handler());
    // The scheduler has not been advanced, so the result must have been delivered inside
    // requestImage(). Network access was left at its default, hence the inCloud answer.
    QCOMPARE(log.results.size(), 1);
    QVERIFY(log.results.first().second.inCloud);
    QCOMPARE(m_library->lastImageOptions().deliveryMode, ImageDeliveryMode::fastFormat);
}

void FakePhotoLibraryTest::opportunisticRequestMayDeliverAPreviewFirst()
{
    FakePhotoLibrary::Script script;
    script.delay = 100ms;
    script.degradedFirst = true;
    // This overload names no asset, so the script applies to image requests in general.
    m_library->setScript(FakePhotoLibrary::RequestKind::image, script);
    ImageLog log;
    m_library->requestImage(makeAsset(QStringLiteral("local.jpg")), QSize(200, 200), ContentMode::aspectFill, {},
                            log.handler());
    m_scheduler->runUntilIdle();
    QCOMPARE(log.results.size(), 2);
    QVERIFY(log.results.at(0).second.degraded);
    QVERIFY(!log.results.at(1).second.degraded);
    // Filling 200x200 from 400x300 scales by 200/300, the larger ratio. The width of 266.67 is cut
    // to 266, so rounding up in the scaling code would break this check.
    QCOMPARE(log.results.at(1).first.size(), QSize(266, 200));
}

void FakePhotoLibraryTest::cancelDeliversOneCancelledResult()
{
    FakePhotoLibrary::Script script;
    script.delay = 1s;
    m_library->setScript(FakePhotoLibrary::RequestKind::image, script);
    ImageLog log;
    const ImageRequestID id = m_library->requestImage(makeAsset(QStringLiteral("local.jpg")), QSize(10, 10),
                                                      ContentMode::aspectFit, {}, log.handler());
    QVERIFY(id != invalidImageRequestID);
    m_library->cancelImageRequest(id);
    // Cancelling must not call the handler from within cancelImageRequest(); the cancelled result
    // arrives once the scheduler runs. The second cancel hits a request that is already cancelled
    // but not yet answered.
    QVERIFY(log.results.isEmpty());
    m_library->cancelImageRequest(id);
    m_scheduler->runUntilIdle();
    QCOMPARE(log.results.size(), 1);
    QVERIFY(log.results.first().second.cancelled);
    QVERIFY(log.results.first().first.isNull());
    // The identifier is listed once although it was cancelled twice.
    QCOMPARE(m_library->cancelledRequests(), QList<ImageRequestID>{id});
    QCOMPARE(m_library->pendingRequestCount(), 0);
    // By now the result has been delivered, so a late cancel must not produce another one.
    m_library->cancelImageRequest(id);
    m_scheduler->runUntilIdle();
    QCOMPARE(log.results.size(), 1);
}

void FakePhotoLibraryTest::videoDownloadReportsProgressAndHonoursStop()
{
    QList<double> reported;
    // Progress ends at 1.0, so a threshold of 2.0 never stops the first download.
    double stopAt = 2.0;
    VideoRequestOptions options;
    options.networkAccessAllowed = true;
    // The handler captures stopAt and reported by reference, so changing them later alters the
    // behaviour of the same options object in the next request.
    options.progressHandler = [&](double progress, const std::optional<PhotoError> &, bool &stop) {
        reported.append(progress);
        stop = progress >= stopAt;
    };
    VideoLog log;
    m_library->requestVideo(makeAsset(QStringLiteral("cloud.mov"), MediaType::video), options, log.handler());
    m_scheduler->runUntilIdle();
    QCOMPARE(reported, (QList<double>{0.25, 0.5, 0.75, 1.0}));
    QCOMPARE(log.results.size(), 1);
    QVERIFY(log.results.first().first);
    QVERIFY(log.results.first().first->isStagedCopy);

    reported.clear();
    stopAt = 0.5;
    m_library->requestVideo(makeAsset(QStringLiteral("cloud.mov"), MediaType::video), options, log.handler());
    m_scheduler->runUntilIdle();
    // 0.25 is below the threshold and 0.5 reaches it, so no later step is reported. Progress
    // starting again at 0.25 also shows that the earlier download did not turn the asset into a
    // local one.
    QCOMPARE(reported, (QList<double>{0.25, 0.5}));
    QCOMPARE(log.results.size(), 2);
    QVERIFY(!log.results.last().first);
    QVERIFY(log.results.last().second.cancelled);

    options.networkAccessAllowed = false;
    m_library->requestVideo(makeAsset(QStringLiteral("cloud.mov"), MediaType::video), options, log.handler());
    m_scheduler->runUntilIdle();
    QCOMPARE(log.results.size(), 3);
    QVERIFY(log.results.last().second.inCloud);
    // Without network access a video request sets both inCloud and a networkRequired error.
    QCOMPARE(log.results.last().second.error->code, int(PhotoError::networkRequired));
}

void FakePhotoLibraryTest::playerItemOfRemoteVideoFails()
{
    VideoLog log;
    VideoRequestOptions options;
    options.networkAccessAllowed = true;
    m_library->setVideoFile(QStringLiteral("clip.mov"), QStringLiteral("/tmp/clip.mov"));
    m_library->requestPlayerItem(makeAsset(QStringLiteral("clip.mov"), MediaType::video), options, log.handler());
    // Network access is allowed, yet a remote video still yields no player item; unlike
    // requestVideo(), this request does not download.
    m_library->requestPlayerItem(makeAsset(QStringLiteral("cloud.mov"), MediaType::video), options, log.handler());
    m_library->requestPlayerItem(makeAsset(QStringLiteral("local.jpg")), options, log.handler());
    QVERIFY(log.results.isEmpty());
    m_scheduler->runUntilIdle();
    QCOMPARE(log.results.size(), 3);
    // The indexes rely on results arriving in request order: local video, remote video, then the
    // image, which has no player item and reports an error.
    QCOMPARE(log.results.at(0).first->filePath, QStringLiteral("/tmp/clip.mov"));
    QVERIFY(!log.results.at(1).first);
    QVERIFY(log.results.at(1).second.inCloud);
    QVERIFY(!log.results.at(2).first);
    QVERIFY(log.results.at(2).second.error);
}

void FakePhotoLibraryTest::writeResourceIsExclusiveAndCancellable()
{
    QTemporaryDir dir;
    const PhotoResource local = m_library->assetResources(QStringLiteral("local.jpg")).first();
    const PhotoResource remote = m_library->assetResources(QStringLiteral("remote.jpg")).first();
    QCOMPARE(remote.locallyAvailable, std::optional<bool>(false));
    m_library->setResourceData(QStringLiteral("local.jpg"), ResourceType::photo, "pixels");

    QList<std::optional<PhotoError>> outcomes;
    const auto record = [&](const std::optional<PhotoError> &error) { outcomes.append(error); };
    m_library->writeResource(local, dir.filePath(QStringLiteral("a")), {}, record);
    // Running the first write to its end puts file "a" on disk, which the next write to the same
    // path needs in order to fail with fileExists.
    m_scheduler->runUntilIdle();
    m_library->writeResource(local, dir.filePath(QStringLiteral("a")), {}, record);
    m_library->writeResource(remote, dir.filePath(QStringLiteral("b")), {}, record);
    CancelSource cancel;
    ResourceWriteOptions network;
    network.networkAccessAllowed = true;
    // Network access is granted so that cancellation is the only reason left for this write to
    // fail.
    m_library->writeResource(remote, dir.filePath(QStringLiteral("c")), network, record, cancel.token());
    cancel.cancel();
    m_scheduler->runUntilIdle();

    // Refused and cancelled writes call the completion too, so four writes give four outcomes, in
    // call order.
    QCOMPARE(outcomes.size(), 4);
    QVERIFY(!outcomes.at(0));
    QFile written(dir.filePath(QStringLiteral("a")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("pixels"));
    QCOMPARE(outcomes.at(1)->code, int(PhotoError::fileExists));
    QCOMPARE(outcomes.at(2)->code, int(PhotoError::networkRequired));
    QCOMPARE(outcomes.at(3)->code, int(PhotoError::cancelled));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("b"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("c"))));
}

void FakePhotoLibraryTest::changesStatusAndCallsAreObservable()
{
    QSignalSpy changes(m_library.get(), &PhotoLibrary::libraryDidChange);
    PhotoLibraryChange change;
    change.availabilityChanged = {QStringLiteral("remote.jpg")};
    m_library->injectChange(change);
    // The signal is emitted during injectChange(), without the scheduler running.
    QCOMPARE(changes.size(), 1);
    QVERIFY(changes.first().first().value<PhotoLibraryChange>().touches({QStringLiteral("remote.jpg")}));
    QVERIFY(!change.touches({QStringLiteral("local.jpg")}));

    QSignalSpy status(m_library.get(), &PhotoLibrary::authorizationStatusChanged);
    m_library->setRootStatus(QStringLiteral("/verboten"), AuthorizationStatus::denied);
    QCOMPARE(m_library->setLibraryRoot(QStringLiteral("/verboten")), AuthorizationStatus::denied);
    // No status was set for this root, so it falls back to authorized.
    QCOMPARE(m_library->setLibraryRoot(QStringLiteral("/erlaubt")), AuthorizationStatus::authorized);
    // Read before setAuthorizationStatus() is called, so the count covers only the two root
    // switches, to denied and back to authorized.
    QCOMPARE(status.size(), 2);
    m_library->setAuthorizationStatus(AuthorizationStatus::limited);
    QCOMPARE(m_library->authorizationStatus(), AuthorizationStatus::limited);

    m_library->fetchAssets({QStringLiteral("local.jpg")});
    m_library->fetchAsset(QStringLiteral("local.jpg"));
    // fetchAsset() is counted under fetchAssets, so one call of each makes 2.
    QCOMPARE(m_library->callCount(FakePhotoLibrary::Call::fetchAssets), 2);
    QCOMPARE(m_library->callCount(FakePhotoLibrary::Call::setLibraryRoot), 2);
    m_library->resetCallCounts();
    QCOMPARE(m_library->callCount(FakePhotoLibrary::Call::fetchAssets), 0);
}

TAVRINO_TEST_MAIN(FakePhotoLibraryTest)
#include "tst_fakephotolibrary.moc"
