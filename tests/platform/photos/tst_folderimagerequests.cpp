// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/ThumbnailCache.h"
#include "platform/photos/requests/FileStager.h"
#include "platform/photos/requests/FolderImageRequests.h"
#include "support/FakeScheduler.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

using namespace tavrino;

namespace {

// Holds what one call of a result handler passed, copied by value so that a test can look at it
// after the request is over. The thread has to be noted during the call, because the checks
// themselves run later in the test body.
struct Delivery
{
    QImage image;
    ImageResultInfo info;
    bool onGuiThread = false;
};

// Collects the results of a request in the order they arrive. The handler it gives out points back
// to this object, so a Recorder has to outlive its request; the tests wait for the pending count
// to reach zero before it goes out of scope.
struct Recorder
{
    QList<Delivery> deliveries;

    // The returned lambda captures only the pointer to this Recorder, so copies of the handler all
    // append to the same list.
    ImageResultHandler handler()
    {
        return [this](const QImage &image, const ImageResultInfo &info) {
            // The application object lives on the GUI thread, so comparing with its thread tells
            // whether the result was delivered there.
            deliveries.append({image, info, QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
    }
    // Counts every result that is not degraded, whether it carries a picture, an error or a
    // cancellation. A count of 1 therefore means that the request ended exactly once, however it
    // ended.
    int finals() const
    {
        return int(
            std::count_if(deliveries.begin(), deliveries.end(), [](const Delivery &d) { return !d.info.degraded; }));
    }
    // Returns the last delivery without looking at its degraded flag. The list must not be empty,
    // so tests compare the number of deliveries first or rely on the wait having brought one.
    const Delivery & final() const { return deliveries.last(); }
};

// Puts a small JPEG into the EXIF block of an existing photo, which gives the decoder something to
// show before the full picture is ready. The main image data stays as it is.
void addExifThumbnail(const QString &path, QSize size)
{
    // Exiv2 releases differ in the smart pointer type that open() returns. Taking the raw pointer
    // with release() and wrapping it again works with either type.
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path.toStdString()).release());
    // The existing tags have to be loaded first, since writeMetadata() below writes back what the
    // image object holds and would otherwise drop them.
    image->readMetadata();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    media::renderPicture(size, QStringLiteral("preview")).save(&buffer, "JPEG", 85);
    // ExifThumb works on the image's own EXIF data by reference, so the thumbnail reaches the file
    // only with the writeMetadata() call that follows.
    Exiv2::ExifThumb thumbnail(image->exifData());
    thumbnail.setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
    image->writeMetadata();
}

// Fills in just the identifier and the media type. That is enough here because the path and size
// of the file come from resolver(), which looks them up by identifier.
PhotoAsset asset(const QString &id, MediaType type = MediaType::image)
{
    PhotoAsset value;
    value.localIdentifier = id;
    value.mediaType = type;
    return value;
}

// By default a request may not use the network and answers asynchronously, so a test names only
// what departs from that.
ImageRequestOptions options(ImageDeliveryMode mode, bool network = false, bool synchronous = false)
{
    ImageRequestOptions value;
    value.deliveryMode = mode;
    value.networkAccessAllowed = network;
    value.synchronous = synchronous;
    return value;
}

} // namespace

// Runs FolderImageRequests against real files in a temporary library and checks what its handlers
// receive. The library is written once for the whole run, while the cache, stager and scheduler
// are made anew for each test and data row. A test usually builds its requests with
// makeRequests(), records the results in a Recorder and lets waitForAll() drive the event loop.
// The request object borrows the cache and the stager as raw pointers, so it is a local of the
// test and is gone before cleanup() runs.
class FolderImageRequestsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void deliversDegradedThenOneFinal_data();
    void deliversDegradedThenOneFinal();
    void failuresEndWithOneFinal_data();
    void failuresEndWithOneFinal();
    void cancelBeforeDecodeEndsCancelled();
    void cancelDuringDecodeEndsCancelled();
    void remoteFilesNeedNetworkAndAreStaged();
    void synchronousRequestsAnswerOnTheCallingThread();
    void thumbnailsComeFromTheCacheUntilTheFileChanges();
    void cacheSurvivesMemoryLossAndDropsDamagedEntries();

private:
    std::unique_ptr<FolderImageRequests> makeRequests(const QByteArray &mountInfo = {});
    AssetFileResolver resolver() const;
    void waitForAll(FolderImageRequests &requests);

    // Shared by all tests and filled in initTestCase(). A test that needs to alter a file writes
    // one of its own instead of touching these.
    QTemporaryDir m_fixtures;
    QString m_library;
    // Holds both the thumbnails and the staged copies, outside the library folder.
    std::unique_ptr<QTemporaryDir> m_cacheDir;
    // Declared before the scheduler and the stager, which are built on it, so it is destroyed
    // after them.
    test::FakeClock m_clock;
    std::unique_ptr<test::FakeScheduler> m_scheduler;
    std::unique_ptr<ThumbnailCache> m_cache;
    std::unique_ptr<FileStager> m_stager;
};

void FolderImageRequestsTest::initTestCase()
{
    m_library = m_fixtures.filePath(QStringLiteral("Bilder"));
    test::FixtureTree tree(m_library);
    addExifThumbnail(tree.photo(QStringLiteral("Urlaub/preview.jpg"), {}, QSize(1600, 1200)), QSize(160, 120));
    // At 6000 x 4000 this is a 24 megapixel picture, slow enough to decode that a cancel sent on
    // arrival of the preview can overtake it. The preview has nearly the same 3:2 shape.
    addExifThumbnail(tree.photo(QStringLiteral("Urlaub/large.jpg"), {}, QSize(6000, 4000)), QSize(160, 106));
    tree.png(QStringLiteral("Urlaub/plain.png"), QSize(400, 300));
    tree.garbage(QStringLiteral("Urlaub/broken.jpg"));
    tree.photo(QStringLiteral("Netz/remote.jpg"), {}, QSize(800, 600));
    // Without the tool that writes clips the file is simply left out, and the video row skips
    // itself by the same check.
    if (media::canWriteClips())
        tree.clip(QStringLiteral("Urlaub/clip.mp4"), {}, 0.5, QSize(320, 240));
}

// Qt Test calls this before each data row as well. The empty cache folder matters: a thumbnail
// stored by one row could otherwise answer the next, and no preview would be seen.
void FolderImageRequestsTest::init()
{
    m_cacheDir = std::make_unique<QTemporaryDir>();
    m_scheduler = std::make_unique<test::FakeScheduler>(m_clock);
    m_cache = std::make_unique<ThumbnailCache>(m_cacheDir->filePath(QStringLiteral("thumbnails")));
    // The stager is given the scheduler by reference, so the scheduler has to exist by now.
    m_stager = std::make_unique<FileStager>(m_cacheDir->filePath(QStringLiteral("staging")), m_library, *m_scheduler,
                                            m_clock, FileStager::Settings());
}

// Tears down in the reverse order of init(): the stager goes before the scheduler it uses, and the
// folder goes last because the cache and the stager keep their files in it.
void FolderImageRequestsTest::cleanup()
{
    m_stager.reset();
    m_cache.reset();
    m_scheduler.reset();
    m_cacheDir.reset();
}

// Stands in for the library's index by joining the identifier to the library path. The lambda
// copies the path, so it does not depend on this test object.
AssetFileResolver FolderImageRequestsTest::resolver() const
{
    const QString root = m_library;
    return [root](const QString &id) -> std::optional<AssetFiles> {
        const QFileInfo file(root + QLatin1Char('/') + id);
        // An identifier containing this word plays an asset the index does not know. A file that
        // is merely gone, such as deleted.jpg, still resolves to a path, with size 0, and the
        // failure has to be found when the file is opened.
        if (id.contains(QLatin1String("unknown")))
            return std::nullopt;
        AssetFiles files;
        files.filePath = file.filePath();
        files.fileSize = file.size();
        return files;
    };
}

// Builds the object under test with a made-up mount table, so the result does not depend on how
// the machine running the tests is mounted.
std::unique_ptr<FolderImageRequests> FolderImageRequestsTest::makeRequests(const QByteArray &mountInfo)
{
    // The lines have the format of /proc/self/mountinfo. The first mounts a local ext4 disk at the
    // root, which covers every path that a more specific line from the caller does not claim.
    const QByteArray table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n" + mountInfo;
    return std::make_unique<FolderImageRequests>(resolver(), MountClassifier::fromMountInfo(table), m_cache.get(),
                                                 m_stager.get());
}

// Runs the event loop until no request is pending. Results are delivered through that loop, so a
// test must come through here before it counts them.
void FolderImageRequestsTest::waitForAll(FolderImageRequests &requests)
{
    QTRY_COMPARE(requests.pendingCount(), 0);
    // A result sent after the final one would be waiting in the event queue by now.
    QCoreApplication::processEvents();
}

// The column "degraded" is the number of previews expected before the final result. Enum values
// travel as int and are cast back in the test.
void FolderImageRequestsTest::deliversDegradedThenOneFinal_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("mediaType");
    QTest::addColumn<int>("deliveryMode");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<int>("degraded");
    QTest::addColumn<QSize>("finalSize");
    const int image = int(MediaType::image);
    const int opportunistic = int(ImageDeliveryMode::opportunistic);
    // A target of -1 x -1 asks for the original size, hence 1600 x 1200 for the final image.
    QTest::newRow("opportunistic with preview")
        << "Urlaub/preview.jpg" << image << opportunistic << QSize(-1, -1) << 1 << QSize(1600, 1200);
    // Fitting 1600 x 1200 into 160 x 160 scales by the smaller of 0.1 and 0.133, giving 160 x 120.
    // The preview is still announced as degraded although it already has that size.
    QTest::newRow("opportunistic thumbnail")
        << "Urlaub/preview.jpg" << image << opportunistic << QSize(160, 160) << 1 << QSize(160, 120);
    // The PNG has no embedded preview, so the first result is also the final one: 400 x 300 scaled
    // by 0.4.
    QTest::newRow("opportunistic without preview")
        << "Urlaub/plain.png" << image << opportunistic << QSize(160, 160) << 0 << QSize(160, 120);
    // The file does contain a preview, but this mode must not show it: one result, scaled by 0.5
    // to 800 x 600.
    QTest::newRow("high quality") << "Urlaub/preview.jpg" << image << int(ImageDeliveryMode::highQualityFormat)
                                  << QSize(800, 800) << 0 << QSize(800, 600);
    // Preview and photo have the same 4:3 shape, so both would give 32 x 24. What this row pins
    // down is that fast format sends a single result that is not marked degraded.
    QTest::newRow("fast format takes the preview")
        << "Urlaub/preview.jpg" << image << int(ImageDeliveryMode::fastFormat) << QSize(32, 32) << 0 << QSize(32, 24);
    QTest::newRow("video thumbnail") << "Urlaub/clip.mp4" << int(MediaType::video) << opportunistic << QSize(160, 160)
                                     << 0 << QSize(160, 120);
}

void FolderImageRequestsTest::deliversDegradedThenOneFinal()
{
    QFETCH(QString, id);
    QFETCH(int, mediaType);
    QFETCH(int, deliveryMode);
    QFETCH(QSize, target);
    QFETCH(int, degraded);
    QFETCH(QSize, finalSize);
    if (MediaType(mediaType) == MediaType::video && !media::canWriteClips())
        QSKIP("no ffmpeg command line");
    auto requests = makeRequests();
    Recorder recorder;
    const ImageRequestID requestID = requests->requestImage(
        asset(id, MediaType(mediaType)), target, ContentMode::aspectFit, options(ImageDeliveryMode(deliveryMode)),
        recorder.handler());
    QVERIFY(requestID != invalidImageRequestID);
    // The handler must not run inside requestImage(); callers may rely on having the request id
    // before the first result comes.
    QVERIFY(recorder.deliveries.isEmpty());
    waitForAll(*requests);

    QCOMPARE(recorder.deliveries.size(), degraded + 1);
    QCOMPARE(recorder.finals(), 1);
    for (const Delivery &delivery : recorder.deliveries) {
        QVERIFY(delivery.onGuiThread);
        QVERIFY(!delivery.image.isNull());
    }
    if (degraded)
        QVERIFY(recorder.deliveries.first().info.degraded);
    const Delivery &last = recorder.final();
    QVERIFY(!last.info.degraded && !last.info.cancelled && !last.info.inCloud && !last.info.error);
    QCOMPARE(last.image.size(), finalSize);
    // Cancelling a finished request must change nothing. The events are processed once more so
    // that a late second ending would be counted below.
    requests->cancel(requestID);
    QCoreApplication::processEvents();
    QCOMPARE(recorder.deliveries.size(), degraded + 1);
}

void FolderImageRequestsTest::failuresEndWithOneFinal_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("code");
    QTest::newRow("unknown identifier") << "Urlaub/unknown.jpg" << int(PhotoError::notFound);
    QTest::newRow("file gone") << "Urlaub/deleted.jpg" << int(PhotoError::notFound);
    QTest::newRow("broken file") << "Urlaub/broken.jpg" << int(PhotoError::unreadable);
}

void FolderImageRequestsTest::failuresEndWithOneFinal()
{
    QFETCH(QString, id);
    QFETCH(int, code);
    auto requests = makeRequests();
    // Both modes share one request object, which shows that a failed request does not disturb the
    // next. A failure must not send a preview first, hence exactly one delivery.
    for (const ImageDeliveryMode mode : {ImageDeliveryMode::opportunistic, ImageDeliveryMode::fastFormat}) {
        Recorder recorder;
        requests->requestImage(asset(id), QSize(160, 160), ContentMode::aspectFill, options(mode), recorder.handler());
        waitForAll(*requests);
        QCOMPARE(recorder.deliveries.size(), 1);
        QVERIFY(recorder.final().image.isNull());
        QVERIFY(recorder.final().info.error);
        QVERIFY(recorder.final().info.error);
        QCOMPARE(recorder.final().info.error->code, code);
        QVERIFY(!recorder.final().info.cancelled);
    }
}

void FolderImageRequestsTest::cancelBeforeDecodeEndsCancelled()
{
    auto requests = makeRequests();
    Recorder recorder;
    const ImageRequestID id = requests->requestImage(asset(QStringLiteral("Urlaub/preview.jpg")), QSize(-1, -1),
                                                     ContentMode::aspectFit, options(ImageDeliveryMode::opportunistic),
                                                     recorder.handler());
    // The event loop has not run yet, so no result can have been delivered before the cancel. The
    // second call checks that cancelling twice does not end the request twice.
    requests->cancel(id);
    requests->cancel(id);
    // The cancel itself does not call the handler either; the cancelled result comes later through
    // the event loop.
    QVERIFY(recorder.deliveries.isEmpty());
    waitForAll(*requests);
    QCOMPARE(recorder.deliveries.size(), 1);
    QVERIFY(recorder.final().info.cancelled);
    QVERIFY(recorder.final().image.isNull());
    QVERIFY(recorder.final().onGuiThread);
}

void FolderImageRequestsTest::cancelDuringDecodeEndsCancelled()
{
    auto requests = makeRequests();
    Recorder recorder;
    // Declared ahead of the request because the handler captures it by reference. It holds the
    // real id by the time the handler runs, since no result arrives before requestImage() returns.
    ImageRequestID id = invalidImageRequestID;
    // The preview arrives while the 24 MP photo is still being decoded.
    id = requests->requestImage(asset(QStringLiteral("Urlaub/large.jpg")), QSize(-1, -1), ContentMode::aspectFit,
                                options(ImageDeliveryMode::opportunistic),
                                [&](const QImage &image, const ImageResultInfo &info) {
                                    recorder.handler()(image, info);
                                    if (info.degraded)
                                        requests->cancel(id);
                                });
    waitForAll(*requests);
    // The preview and then the cancellation. A third entry would mean that the full picture was
    // still delivered.
    QCOMPARE(recorder.deliveries.size(), 2);
    QVERIFY(recorder.deliveries.first().info.degraded);
    QVERIFY(recorder.final().info.cancelled);
    QVERIFY(recorder.final().image.isNull());
}

void FolderImageRequestsTest::remoteFilesNeedNetworkAndAreStaged()
{
    // Declares the folder Netz an NFS mount, so remote.jpg counts as a network file although it
    // lies on the local disk like the others.
    auto requests = makeRequests("2 1 0:40 / " + QFile::encodeName(m_library + QStringLiteral("/Netz"))
                                 + " rw - nfs4 nas:/netz rw\n");
    const PhotoAsset remote = asset(QStringLiteral("Netz/remote.jpg"));

    Recorder offline;
    requests->requestImage(remote, QSize(400, 400), ContentMode::aspectFit,
                           options(ImageDeliveryMode::highQualityFormat), offline.handler());
    waitForAll(*requests);
    QCOMPARE(offline.deliveries.size(), 1);
    QVERIFY(offline.final().image.isNull());
    QVERIFY(offline.final().info.inCloud);
    QVERIFY(offline.final().info.error);
    QCOMPARE(offline.final().info.error->code, int(PhotoError::networkRequired));
    // A refused request must not have copied anything from the network folder.
    QVERIFY(QDir(m_stager->stagingDirectory()).isEmpty());

    Recorder online;
    requests->requestImage(remote, QSize(400, 400), ContentMode::aspectFit,
                           options(ImageDeliveryMode::opportunistic, true), online.handler());
    waitForAll(*requests);
    // One result even in opportunistic mode, because remote.jpg was written without an embedded
    // preview.
    QCOMPARE(online.deliveries.size(), 1);
    QCOMPARE(online.final().image.size(), QSize(400, 300));
    QVERIFY(!online.final().info.inCloud && !online.final().info.error);
    QCOMPARE(QDir(m_stager->stagingDirectory()).entryList(QDir::Files).size(), 1);

    // Asks for the full 800 x 600 with no network allowed. The cached thumbnail is only 400 x 300,
    // so the staged copy must be what answers.
    Recorder fromCopy;
    requests->requestImage(remote, QSize(-1, -1), ContentMode::aspectFit, options(ImageDeliveryMode::highQualityFormat),
                           fromCopy.handler());
    waitForAll(*requests);
    QCOMPARE(fromCopy.final().image.size(), QSize(800, 600));
    QVERIFY(!fromCopy.final().info.inCloud);

    // Once the copy is gone, a cached thumbnail still shows, marked as not on this machine.
    for (const QString &name : QDir(m_stager->stagingDirectory()).entryList(QDir::Files))
        QVERIFY(QFile::remove(m_stager->stagingDirectory() + QLatin1Char('/') + name));
    // Same target and content mode as the online request, which is why its thumbnail fits. The
    // delivery mode differs, so the cache must not depend on it.
    Recorder cachedOnly;
    requests->requestImage(remote, QSize(400, 400), ContentMode::aspectFit,
                           options(ImageDeliveryMode::highQualityFormat), cachedOnly.handler());
    waitForAll(*requests);
    QCOMPARE(cachedOnly.final().image.size(), QSize(400, 300));
    QVERIFY(cachedOnly.final().info.inCloud);
    QVERIFY(!cachedOnly.final().info.error);
}

void FolderImageRequestsTest::synchronousRequestsAnswerOnTheCallingThread()
{
    auto requests = makeRequests("2 1 0:40 / " + QFile::encodeName(m_library + QStringLiteral("/Netz"))
                                 + " rw - nfs4 nas:/netz rw\n");
    struct Answer
    {
        int calls = 0;
        bool onCallingThread = false;
        QSize size;
        ImageResultInfo info;
    };
    // Makes the request from a thread of its own, so that an answer on the calling thread can be
    // told from one on the GUI thread. The join comes before the answer is read, so no lock is
    // needed.
    auto probe = [&](const QString &id, Answer &answer) {
        std::thread worker([&] {
            const std::thread::id caller = std::this_thread::get_id();
            requests->requestImage(asset(id), QSize(32, 32), ContentMode::aspectFit,
                                   options(ImageDeliveryMode::fastFormat, true, true),
                                   [&](const QImage &image, const ImageResultInfo &info) {
                                       ++answer.calls;
                                       answer.onCallingThread = std::this_thread::get_id() == caller;
                                       answer.size = image.size();
                                       answer.info = info;
                                   });
            // Checked on the worker right after requestImage() returns: a synchronous request has
            // already called its handler by then.
            QCOMPARE(answer.calls, 1);
        });
        worker.join();
    };
    Answer local;
    probe(QStringLiteral("Urlaub/plain.png"), local);
    QCOMPARE(local.calls, 1);
    QVERIFY(local.onCallingThread);
    QCOMPARE(local.size, QSize(32, 24));
    QVERIFY(!local.info.inCloud);

    Answer remote;
    // The options allow the network, yet a synchronous request for a remote file gets an empty
    // image marked as in the cloud, and nothing is staged.
    probe(QStringLiteral("Netz/remote.jpg"), remote);
    QCOMPARE(remote.calls, 1);
    QVERIFY(remote.size.isEmpty());
    QVERIFY(remote.info.inCloud);
    QVERIFY(QDir(m_stager->stagingDirectory()).isEmpty());
    QCoreApplication::processEvents();
    // Had either request also posted a result to the event loop, it would have been counted by
    // now.
    QCOMPARE(local.calls + remote.calls, 2);
}

void FolderImageRequestsTest::thumbnailsComeFromTheCacheUntilTheFileChanges()
{
    const QString path = m_library + QStringLiteral("/Urlaub/changing.png");
    QVERIFY(media::writePng(path, QSize(400, 300)).ok());
    auto requests = makeRequests();
    auto thumbnail = [&] {
        Recorder recorder;
        requests->requestImage(asset(QStringLiteral("Urlaub/changing.png")), QSize(120, 120), ContentMode::aspectFill,
                               options(ImageDeliveryMode::opportunistic), recorder.handler());
        waitForAll(*requests);
        return recorder.final();
    };
    // Filling 120 x 120 scales 400 x 300 by the larger of 0.3 and 0.4. The result is 160 x 120, so
    // the part beyond the square is kept and not cropped.
    QCOMPARE(thumbnail().image.size(), QSize(160, 120));

    // Same size and time, other bytes: only the cache can still answer.
    struct stat before
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    {
        // Opened without truncation and overwritten with as many zero bytes as it has, so the size
        // stays the same.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(file.size(), '\0'));
    }
    // Puts back both times to the nanosecond. A changed modification time would turn the cached
    // entry out of date.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    // Leaves only the copy on disk to answer the next request.
    m_cache->clearMemory();
    QCOMPARE(thumbnail().image.size(), QSize(160, 120));

    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A new modification time alone has to make the cached entry unusable. The file is then
        // decoded again, and its zero bytes end in an error.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    const Delivery changed = thumbnail();
    QVERIFY(changed.image.isNull());
    QVERIFY(changed.info.error);
    QCOMPARE(changed.info.error->code, int(PhotoError::unreadable));
}

void FolderImageRequestsTest::cacheSurvivesMemoryLossAndDropsDamagedEntries()
{
    const ThumbnailCache::Key key{QStringLiteral("a/b.jpg"), QSize(160, 160), ContentMode::aspectFill, 1234, 99};
    const QImage image = media::renderPicture(QSize(240, 160), QStringLiteral("cache"));
    m_cache->insert(key, image);
    QVERIFY(m_cache->find(key));

    // A second cache over the same folder starts with nothing in memory, so what it finds was read
    // from disk.
    ThumbnailCache reopened(m_cache->directory());
    const std::optional<QImage> fromDisk = reopened.find(key);
    QVERIFY(fromDisk);
    QCOMPARE(fromDisk->size(), image.size());
    // Each key differs from the stored one in a single field, for instance 1235 in place of 1234,
    // and each must miss. A field left out of the comparison would show up as a hit.
    for (auto other : {ThumbnailCache::Key{key.localIdentifier, QSize(120, 120), key.contentMode, 1234, 99},
                       ThumbnailCache::Key{key.localIdentifier, key.size, ContentMode::aspectFit, 1234, 99},
                       ThumbnailCache::Key{key.localIdentifier, key.size, key.contentMode, 1235, 99},
                       ThumbnailCache::Key{key.localIdentifier, key.size, key.contentMode, 1234, 100},
                       ThumbnailCache::Key{QStringLiteral("a/c.jpg"), key.size, key.contentMode, 1234, 99}})
        QVERIFY(!reopened.find(other));

    // Only one image was inserted, so the first file found is its entry.
    QDirIterator files(m_cache->directory(), QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(files.hasNext());
    const QString entry = files.next();
    {
        QFile file(entry);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not an image");
    }
    // Again a new object, because the caches used so far may still hold the good image in memory.
    ThumbnailCache damaged(m_cache->directory());
    QVERIFY(!damaged.find(key));
    // A damaged entry is deleted when it is met, so it does not fail again on each later lookup.
    QVERIFY(!QFile::exists(entry));
}

TAVRINO_GUI_TEST_MAIN(FolderImageRequestsTest)
#include "tst_folderimagerequests.moc"
