// SPDX-License-Identifier: GPL-3.0-or-later
#include "media-writer/MediaWriter.h"
#include "platform/photos/requests/FileStager.h"
#include "platform/photos/requests/FolderVideoRequests.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace tavrino;

namespace {

// Checks how folder-based video requests are answered for local files, files on a network mount,
// broken clips and cancelled copies. Before each test function or data row, init() builds a
// temporary library and a stager, and wires both into the request object through a resolver and a
// made-up mount table. A test then issues requests whose handlers fill a local Answer, spins the
// event loop until the expected number of answers has arrived, and inspects what was recorded
// along with the staging directory. Answers must come after the request call has returned, so
// tests can check for zero calls first.
struct Answer
{
    // A count rather than a flag, so a second delivery for the same request shows up as 2.
    int calls = 0;
    std::optional<VideoFile> video;
    ImageResultInfo info;
    bool onGuiThread = false;
};

// The handler keeps a reference, so the Answer must outlive the request, including a late answer
// after the request object is destroyed. Later calls overwrite the earlier result and only the
// count reveals them.
VideoResultHandler recordInto(Answer &answer)
{
    return [&answer](const std::optional<VideoFile> &video, const ImageResultInfo &info) {
        ++answer.calls;
        answer.video = video;
        answer.info = info;
        // Evaluated inside the handler, because only there is the current thread the delivering
        // one.
        answer.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
}

PhotoAsset videoAsset(const QString &id, MediaType type = MediaType::video)
{
    PhotoAsset asset;
    asset.localIdentifier = id;
    asset.mediaType = type;
    return asset;
}

// Fills the file with the letter v, which is no video container, so it exists and has a size but
// cannot be played. A failed check returns only from this helper; the rest of init() still runs.
void writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(0));
    QCOMPARE(file.write(QByteArray(size, 'v')), size);
}

// A real clip, padded with zeros to `size` bytes so that copies take a known number of chunks.
void writeClip(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    const media::WriteResult written = media::writeClip(path, 1.0, QSize(160, 120));
    QVERIFY2(written, qPrintable(written.error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    // The encoded clip must fit into the requested size, otherwise the padding below would be
    // negative.
    QVERIFY(file.size() <= size);
    // Written out, not a hole: a sparse file looks like a cloud placeholder.
    const qint64 padding = size - file.size();
    QCOMPARE(file.write(QByteArray(padding, '\0')), padding);
}

} // namespace

// Each test function or data row gets its own library, stager and request object, so a copy staged
// by one cannot satisfy a request in another.
class FolderVideoRequestsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void localVideosPlayInPlace();
    void unavailableVideosFail_data();
    void unavailableVideosFail();
    void unplayableVideosFailWithTheVideoError_data();
    void unplayableVideosFailWithTheVideoError();
    void remoteVideoIsFetchedWithProgressOnce();
    void stopFlagAndCancelEndCancelled_data();
    void stopFlagAndCancelEndCancelled();
    void probeFinishedAtOnceStillAnswersLater_data();
    void probeFinishedAtOnceStillAnswersLater();

private:
    // Asks for the file itself when `download`, else for a player item.
    void request(bool download, const PhotoAsset &asset, const VideoRequestOptions &options, Answer &answer);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_library;
    test::FakeClock m_clock;
    // The stager is built on the scheduler and the clock, and the requests hold a plain pointer to
    // the stager. This declaration order destroys the users before what they use.
    std::unique_ptr<test::FakeScheduler> m_scheduler;
    std::unique_ptr<FileStager> m_stager;
    std::unique_ptr<FolderVideoRequests> m_requests;
};

void FolderVideoRequestsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_library = m_dir->filePath(QStringLiteral("Bilder"));
    writeClip(m_library + QStringLiteral("/Urlaub/clip.mp4"), 300 * 1024);
    // The 5 extra bytes leave a short last chunk after three full mebibytes; the fetch test
    // expects four progress reports for this size.
    writeClip(m_library + QStringLiteral("/Netz/remote.mov"), 3 * 1024 * 1024 + 5);
    writeFile(m_library + QStringLiteral("/Urlaub/broken.mp4"), 300 * 1024);
    writeFile(m_library + QStringLiteral("/Netz/broken.mov"), 300 * 1024);
    m_scheduler = std::make_unique<test::FakeScheduler>(m_clock);
    m_stager = std::make_unique<FileStager>(m_dir->filePath(QStringLiteral("cache/staging")), m_library, *m_scheduler,
                                            m_clock, FileStager::Settings());
    const QString root = m_library;
    // Only identifiers starting with "unknown" fail to resolve. Others map to a path without an
    // existence check, so "Urlaub/gone.mov" resolves with size 0 and the request itself has to
    // notice that the file is gone.
    AssetFileResolver resolver = [root](const QString &id) -> std::optional<AssetFiles> {
        if (id.startsWith(QLatin1String("unknown")))
            return std::nullopt;
        AssetFiles files;
        files.filePath = root + QLatin1Char('/') + id;
        files.fileSize = QFileInfo(files.filePath).size();
        return files;
    };
    // Mount table in the Linux mountinfo format: the root is a local ext4 disk and Netz is a cifs
    // share mounted below it. Netz is really an ordinary temporary directory, so only this table
    // makes its files remote, while Urlaub falls under the root entry and stays local.
    const QByteArray mounts = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 0:40 / "
        + QFile::encodeName(m_library + QStringLiteral("/Netz")) + " rw - cifs //nas/netz rw\n";
    m_requests = std::make_unique<FolderVideoRequests>(resolver, MountClassifier::fromMountInfo(mounts),
                                                       m_stager.get());
}

void FolderVideoRequestsTest::request(bool download, const PhotoAsset &asset, const VideoRequestOptions &options,
                                      Answer &answer)
{
    if (download)
        m_requests->requestVideo(asset, options, recordInto(answer));
    else
        m_requests->requestPlayerItem(asset, options, recordInto(answer));
}

void FolderVideoRequestsTest::cleanup()
{
    // Tear down in reverse order of construction: the requests point to the stager, the stager
    // uses the scheduler, and the directory goes last because the others work on files in it. The
    // requests may already be gone here, which reset() tolerates.
    m_requests.reset();
    m_stager.reset();
    m_scheduler.reset();
    m_dir.reset();
}

void FolderVideoRequestsTest::localVideosPlayInPlace()
{
    const QString path = m_library + QStringLiteral("/Urlaub/clip.mp4");
    VideoRequestOptions options;
    options.networkAccessAllowed = true;
    int progressCalls = 0;
    options.progressHandler = [&](double, const std::optional<PhotoError> &, bool &) { ++progressCalls; };
    Answer playerItem;
    Answer download;
    const ImageRequestID first = m_requests->requestPlayerItem(videoAsset(QStringLiteral("Urlaub/clip.mp4")), options,
                                                               recordInto(playerItem));
    const ImageRequestID second = m_requests->requestVideo(videoAsset(QStringLiteral("Urlaub/clip.mp4")), options,
                                                           recordInto(download));
    QVERIFY(first != second);
    // The event loop has not run since the requests were made, so an answer at this point would
    // have been delivered from inside the call.
    QCOMPARE(playerItem.calls + download.calls, 0);
    // A sum of 2 could also mean two answers to one request and none to the other; the loop below
    // catches that, since an unanswered entry has no video.
    QTRY_COMPARE(playerItem.calls + download.calls, 2);
    for (const Answer *answer : {&playerItem, &download}) {
        QVERIFY(answer->onGuiThread);
        QVERIFY(answer->video);
        QCOMPARE(answer->video->filePath, path);
        QVERIFY(!answer->video->isStagedCopy);
        QVERIFY(!answer->info.error && !answer->info.inCloud && !answer->info.cancelled);
    }
    QCOMPARE(progressCalls, 0);
    QVERIFY(QDir(m_stager->stagingDirectory()).isEmpty());
}

void FolderVideoRequestsTest::unavailableVideosFail_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("mediaType");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("network");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("inCloud");
    // Enum values travel through the data table as int, which QTest can store and print without
    // further registration.
    const int video = int(MediaType::video);
    const int notFound = int(PhotoError::notFound);
    const int networkRequired = int(PhotoError::networkRequired);
    QTest::newRow("unknown identifier") << "unknown.mov" << video << true << true << notFound << false;
    QTest::newRow("file gone") << "Urlaub/gone.mov" << video << true << true << notFound << false;
    // The same clip plays in localVideosPlayInPlace(), so the media type alone causes this
    // failure.
    QTest::newRow("a photo") << "Urlaub/clip.mp4" << int(MediaType::image) << false << true << notFound << false;
    // Network access is allowed here and the request still fails: a player item does not start a
    // fetch, it needs a copy that has already been staged.
    QTest::newRow("remote player item") << "Netz/remote.mov" << video << false << true << networkRequired << true;
    QTest::newRow("remote without network") << "Netz/remote.mov" << video << true << false << networkRequired << true;
}

void FolderVideoRequestsTest::unavailableVideosFail()
{
    QFETCH(QString, id);
    QFETCH(int, mediaType);
    QFETCH(bool, download);
    QFETCH(bool, network);
    QFETCH(int, code);
    QFETCH(bool, inCloud);
    VideoRequestOptions options;
    options.networkAccessAllowed = network;
    Answer answer;
    request(download, videoAsset(id, MediaType(mediaType)), options, answer);
    QCOMPARE(answer.calls, 0);
    QTRY_COMPARE(answer.calls, 1);
    QVERIFY(!answer.video);
    QVERIFY(answer.info.error);
    QCOMPARE(answer.info.error->code, code);
    QCOMPARE(answer.info.inCloud, inCloud);
    QVERIFY(!answer.info.cancelled);
    QVERIFY(QDir(m_stager->stagingDirectory()).isEmpty());
}

void FolderVideoRequestsTest::unplayableVideosFailWithTheVideoError_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("download");
    QTest::newRow("local player item") << "Urlaub/broken.mp4" << false;
    QTest::newRow("local download") << "Urlaub/broken.mp4" << true;
    // This file has to be copied before it can be judged, so the error comes after a fetch, and
    // inCloud must be false even though the source is remote.
    QTest::newRow("fetched from a share") << "Netz/broken.mov" << true;
}

void FolderVideoRequestsTest::unplayableVideosFailWithTheVideoError()
{
    QFETCH(QString, id);
    QFETCH(bool, download);
    VideoRequestOptions options;
    options.networkAccessAllowed = true;
    Answer answer;
    request(download, videoAsset(id), options, answer);
    QTRY_COMPARE(answer.calls, 1);
    QVERIFY(answer.onGuiThread);
    QVERIFY(!answer.video);
    QVERIFY(answer.info.error);
    QCOMPARE(answer.info.error->code, int(PhotoError::unreadable));
    QCOMPARE(answer.info.error->message,
             QStringLiteral("Das Video ist beschädigt oder hat kein unterstütztes Format."));
    QVERIFY(!answer.info.cancelled && !answer.info.inCloud);
}

void FolderVideoRequestsTest::remoteVideoIsFetchedWithProgressOnce()
{
    const PhotoAsset remote = videoAsset(QStringLiteral("Netz/remote.mov"));
    // Guards the list, since progress may be reported from a thread other than the test's.
    QMutex mutex;
    QList<double> progress;
    VideoRequestOptions options;
    options.networkAccessAllowed = true;
    options.progressHandler = [&](double value, const std::optional<PhotoError> &error, bool &stop) {
        QMutexLocker locker(&mutex);
        // A failed check leaves only the handler, before the value is appended, so the count below
        // would be off as well.
        QVERIFY(!error);
        QVERIFY(!stop);
        progress << value;
    };
    Answer download;
    m_requests->requestVideo(remote, options, recordInto(download));
    QTRY_COMPARE(download.calls, 1);
    QVERIFY(download.video);
    QVERIFY(download.video->isStagedCopy);
    QVERIFY(download.video->filePath.startsWith(m_stager->stagingDirectory()));
    QCOMPARE(QFileInfo(download.video->filePath).size(), 3 * 1024 * 1024 + 5);
    // Three full mebibytes plus the 5-byte rest give four reports, the last of them exactly 1.0.
    QCOMPARE(progress.size(), 4);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(progress.last(), 1.0);

    // The copy now serves in-place playback and later downloads without fetching again.
    progress.clear();
    Answer playerItem;
    Answer again;
    // With the network off, a remote file without a staged copy ends in networkRequired, so
    // success here proves that the copy is reused.
    options.networkAccessAllowed = false;
    m_requests->requestPlayerItem(remote, options, recordInto(playerItem));
    m_requests->requestVideo(remote, options, recordInto(again));
    QTRY_COMPARE(playerItem.calls + again.calls, 2);
    QCOMPARE(playerItem.video->filePath, download.video->filePath);
    QCOMPARE(again.video->filePath, download.video->filePath);
    QVERIFY(progress.isEmpty());
}

void FolderVideoRequestsTest::stopFlagAndCancelEndCancelled_data()
{
    QTest::addColumn<bool>("viaStopFlag");
    QTest::newRow("stop flag from the progress handler") << true;
    QTest::newRow("cancelled request") << false;
}

void FolderVideoRequestsTest::stopFlagAndCancelEndCancelled()
{
    QFETCH(bool, viaStopFlag);
    VideoRequestOptions options;
    options.networkAccessAllowed = true;
    // Stops at the first progress report, so the copy is already under way; the other row cancels
    // before the event loop has run.
    if (viaStopFlag)
        options.progressHandler = [](double, const std::optional<PhotoError> &, bool &stop) { stop = true; };
    Answer answer;
    const ImageRequestID id = m_requests->requestVideo(videoAsset(QStringLiteral("Netz/remote.mov")), options,
                                                       recordInto(answer));
    if (!viaStopFlag) {
        m_requests->cancel(id);
        // Cancelling twice must be harmless and must not produce a second answer.
        m_requests->cancel(id);
    }
    QTRY_COMPARE(answer.calls, 1);
    QVERIFY(!answer.video);
    QVERIFY(answer.info.cancelled);
    QVERIFY(answer.info.error);
    QCOMPARE(answer.info.error->code, int(PhotoError::cancelled));
    // Whatever the copy was doing, once it has ended no partial file remains and nothing more is
    // delivered. The answer comes before the copy ends, so the check waits for that end: under
    // load a flush alone can outlast any fixed wait.
    QTRY_VERIFY_WITH_TIMEOUT(!m_stager->hasRunningCopies(), 120000);
    // Hidden entries are listed too, because QDir::Files alone would skip a partial file whose
    // name starts with a dot.
    QVERIFY(QDir(m_stager->stagingDirectory())
                .entryList(QDir::Files | QDir::Hidden)
                .filter(QStringLiteral(".part-"))
                .isEmpty());
    // Gives an answer that is still queued the chance to arrive; without this turn the count below
    // could miss it.
    QCoreApplication::processEvents();
    QCOMPARE(answer.calls, 1);
}

void FolderVideoRequestsTest::probeFinishedAtOnceStillAnswersLater_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("player item") << false << false;
    QTest::newRow("download") << true << false;
    QTest::newRow("player item, requests destroyed") << false << true;
    QTest::newRow("download, requests destroyed") << true << true;
}

// A probe can finish before its answer is awaited (a short clip on a busy machine); the answer
// still comes on a later turn, so requests destroyed before that turn end it as cancelled.
void FolderVideoRequestsTest::probeFinishedAtOnceStillAnswersLater()
{
    QFETCH(bool, download);
    QFETCH(bool, destroyed);
    // Runs the probe within the call and hands back a finished future, which makes the early
    // finish certain instead of dependent on timing.
    m_requests->setProbeStart([](const QString &filePath, const CancelToken &token) {
        return QtFuture::makeReadyFuture(VideoProbe::probeNow(filePath, token));
    });
    const PhotoAsset asset = videoAsset(QStringLiteral("Urlaub/clip.mp4"));
    Answer answer;
    request(download, asset, {}, answer);
    // The probe result may already exist, but it must not be delivered from inside the request
    // call.
    QCOMPARE(answer.calls, 0);
    // Destroyed before the event loop turns, so the finished probe's result must be dropped in
    // favour of a cancelled answer.
    if (destroyed)
        m_requests.reset();
    QTRY_COMPARE(answer.calls, 1);
    QVERIFY(answer.onGuiThread);
    QCOMPARE(answer.info.cancelled, destroyed);
    // Exactly one outcome per row: a video when the requests survive, a cancellation without a
    // video when they do not.
    QCOMPARE(answer.video.has_value(), !destroyed);
    QCoreApplication::processEvents();
    QCOMPARE(answer.calls, 1);
}

// The class carries Q_OBJECT and is defined in a source file rather than a header, so its moc
// output has to be included below.
TAVRINO_GUI_TEST_MAIN(FolderVideoRequestsTest)
#include "tst_foldervideorequests.moc"
