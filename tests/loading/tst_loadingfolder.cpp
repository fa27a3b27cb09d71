// SPDX-License-Identifier: GPL-3.0-or-later
// The loader over a real folder library: fixture photos of every size class decode upright, a
// Live Photo's clip lands only in the loader's private folder, and availability tells local files
// from cloud placeholders. Nothing in the library folder is ever written.
#include "LoaderHarness.h"
#include "loading/AssetLoader.h"
#include "loading/MediaAvailabilityService.h"
#include "media-writer/MediaWriter.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "support/FakeClock.h"
#include "support/FakeScheduler.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace tavrino;

namespace {

struct FolderHarness
{
    QTemporaryDir libraryDir;
    QTemporaryDir cacheDir;
    test::FixtureTree tree{libraryDir.path()};
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    std::unique_ptr<FolderPhotoLibrary> library;
    std::unique_ptr<AssetLoader> loader;

    void open(AssetLoader::Options loaderOptions = {})
    {
        FolderPhotoLibrary::Options options;
        options.cacheDirectory = cacheDir.path() + u"/library"_s;
        options.indexPath = cacheDir.path() + u"/index.sqlite"_s;
        library = std::make_unique<FolderPhotoLibrary>(scheduler, clock, options);
        QSignalSpy finished(library.get(), &FolderPhotoLibrary::scanFinished);
        library->setLibraryRoot(libraryDir.path());
        if (finished.isEmpty())
            QVERIFY(finished.wait(120000));
        loaderOptions.temporaryParent = cacheDir.path();
        loader = std::make_unique<AssetLoader>(*library, scheduler, loaderOptions);
    }

    // Waits for work on the library's threads, moving the fake clock along for its polls.
    template <class T>
    T run(QCoro::Task<T> task)
    {
        auto done = std::make_shared<std::optional<T>>();
        task.then([done](T value) { *done = std::move(value); });
        const bool finished = QTest::qWaitFor(
            [&] {
                scheduler.advance(10ms);
                return done->has_value();
            },
            120000);
        if (!finished)
            qWarning("task did not finish");
        return done->has_value() ? std::move(**done) : T{};
    }
};

} // namespace

class LoadingFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void fullSizePhotosLoadUpright_data();
    void fullSizePhotosLoadUpright();
    void livePhotoClipStaysInThePrivateFolder();
    void videoUnderALimitPlaysInPlaceWithoutADownload();
    void availabilityTellsLocalFromPlaceholders();
    void aCopyThatOutlivesItsLoaderIsDeleted();
    void loadWaitingForAPrefetchEndsWhenTheFolderChanges();
};

void LoadingFolderTest::fullSizePhotosLoadUpright_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<bool>("fullSize");
    QTest::addColumn<QSize>("decoded");
    QTest::newRow("12 MP JPEG") << u"jpeg"_s << QSize(4000, 3000) << 0 << QSize(4000, 3000) << true
                                << QSize(4000, 3000);
    QTest::newRow("24 MP JPEG") << u"jpeg"_s << QSize(6000, 4000) << 0 << QSize(6000, 4000) << true
                                << QSize(6000, 4000);
    QTest::newRow("48 MP JPEG") << u"jpeg"_s << QSize(8000, 6000) << 0 << QSize(8000, 6000) << true
                                << QSize(8000, 6000);
    QTest::newRow("EXIF orientation 6") << u"jpeg"_s << QSize(4000, 3000) << 6 << QSize(3000, 4000) << true
                                        << QSize(3000, 4000);
    QTest::newRow("HEIC") << u"heic"_s << QSize(4032, 3024) << 0 << QSize(4032, 3024) << true << QSize(4032, 3024);
    QTest::newRow("panorama 16000 x 4000")
        << u"jpeg"_s << QSize(16000, 4000) << 0 << QSize(16000, 4000) << true << QSize(16000, 4000);
    // Without a screen the default box is a 4K screen's, 4416 x 2484.
    QTest::newRow("48 MP JPEG by default")
        << u"jpeg"_s << QSize(8000, 6000) << 0 << QSize(8000, 6000) << false << QSize(3312, 2484);
    QTest::newRow("EXIF orientation 6 by default")
        << u"jpeg"_s << QSize(8000, 6000) << 6 << QSize(6000, 8000) << false << QSize(1863, 2484);
    QTest::newRow("panorama by default") << u"jpeg"_s << QSize(16000, 4000) << 0 << QSize(16000, 4000) << false
                                         << QSize(9936, 2484);
}

void LoadingFolderTest::fullSizePhotosLoadUpright()
{
    QFETCH(QString, kind);
    QFETCH(QSize, stored);
    QFETCH(int, orientation);
    QFETCH(QSize, shown);
    QFETCH(bool, fullSize);
    QFETCH(QSize, decoded);
    if (kind == u"heic"_s && !media::canWriteHeic())
        QSKIP("no HEIC encoder");
    FolderHarness h;
    const QString name = kind == u"heic"_s ? u"photo.heic"_s : u"photo.jpg"_s;
    if (kind == u"heic"_s)
        h.tree.heic(name, {}, stored);
    else
        h.tree.photo(name, {.orientation = orientation}, stored);
    AssetLoader::Options options;
    options.fullSizePhotos = fullSize;
    h.open(options);
    const QSize pixels = h.loader->pixelSize(name).value_or(QSize());
    QCOMPARE(pixels, shown);
    const bool panorama = shown.width() >= 2 * shown.height();
    const auto loaded = h.run(
        h.loader->load({name, panorama ? MediaKind::panorama : MediaKind::photo}, false, std::nullopt));
    QVERIFY(loaded);
    QCOMPARE(loaded->kind, LoadedAsset::Kind::photo);
    QCOMPARE(loaded->image.size(), decoded);
    // The writer draws a picture that is upright once orientation is applied: its top-left corner
    // is darker than its bottom-right, whichever way the pixels were stored.
    const QImage image = loaded->image;
    const QColor topLeft = image.pixelColor(image.width() / 20, image.height() / 20);
    const QColor expected = media::renderPicture(shown, name)
                                .scaled(image.size())
                                .pixelColor(image.width() / 20, image.height() / 20);
    QVERIFY2(qAbs(topLeft.lightness() - expected.lightness()) < 40,
             qPrintable(QStringLiteral("%1 vs %2").arg(topLeft.lightness()).arg(expected.lightness())));
}

void LoadingFolderTest::livePhotoClipStaysInThePrivateFolder()
{
    if (!media::canWriteClips())
        QSKIP("no clip writer");
    FolderHarness h;
    h.tree.photo(u"Urlaub/IMG_0001.JPG"_s);
    h.tree.clip(u"Urlaub/IMG_0001.MOV"_s, {}, 1.5);
    h.open();
    const QByteArray before = test::treeChecksum(h.libraryDir.path());
    const auto asset = h.library->fetchAsset(u"Urlaub/IMG_0001.JPG"_s);
    QVERIFY(asset && asset->isLivePhoto());

    const auto first = h.run(h.loader->load({u"Urlaub/IMG_0001.JPG"_s, MediaKind::livePhoto}, false, std::nullopt));
    QVERIFY(first);
    QCOMPARE(first->kind, LoadedAsset::Kind::livePhotoVideo);
    const QString clip = first->videoItem->filePath();
    QCOMPARE(QFileInfo(clip).absolutePath(), h.loader->temporaryDirectory());
    QCOMPARE(QFileInfo(clip).fileName(), u"slideshow_livephoto_Urlaub_IMG_0001.JPG-cfb46f21c9fcbb68_IMG_0001.MOV"_s);
    QCOMPARE(QFileInfo(clip).size(), QFileInfo(h.tree.path(u"Urlaub/IMG_0001.MOV"_s)).size());
    QCOMPARE(int(QFile::permissions(clip) & 0x7777),
             int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
    QVERIFY(VideoItem::probe(clip).playable);

    const auto second = h.run(h.loader->load({u"Urlaub/IMG_0001.JPG"_s, MediaKind::livePhoto}, true, std::nullopt));
    QVERIFY(second);
    QCOMPARE(second->videoItem->filePath(), clip);

    h.loader->cleanUp();
    // Only the folder's lock stays, until the loader goes.
    QCOMPARE(QDir(h.loader->temporaryDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u".lock"_s});
    QCOMPARE(test::treeChecksum(h.libraryDir.path()), before);
}

// A video of the library folder plays in place, also under a duration limit: the limit is set,
// and no line tells of data buffered or a download cancelled, as nothing is downloaded.
void LoadingFolderTest::videoUnderALimitPlaysInPlaceWithoutADownload()
{
    if (!media::canWriteClips())
        QSKIP("no clip writer");
    FolderHarness h;
    const QString clip = h.tree.clip(u"Ausflug/Boot.mov"_s, {}, 3.0);
    h.open();
    test::LogCapture log("AssetLoader");
    const auto loaded = h.run(h.loader->load({u"Ausflug/Boot.mov"_s, MediaKind::video}, false, 1.0));
    QVERIFY(loaded);
    QCOMPARE(loaded->kind, LoadedAsset::Kind::video);
    QCOMPARE(loaded->videoItem->filePath(), clip);
    QCOMPARE(loaded->videoItem->forwardPlaybackEndTime(), std::optional(1.0));
    // Several of the buffering monitor's polls.
    h.scheduler.advance(1s);
    QVERIFY(log.contains(
        u"info [Boot.mov] Streaming: set preferredForwardBufferDuration=1.0s, forwardPlaybackEndTime=1.0s"_s));
    QVERIFY2(!log.contains(u"buffered"_s) && !log.contains(u"download"_s), qPrintable(log.lines().join(u'\n')));
    QVERIFY(h.loader->bufferingMonitorIdentifiers().isEmpty());
}

void LoadingFolderTest::availabilityTellsLocalFromPlaceholders()
{
    FolderHarness h;
    h.tree.photo(u"local.jpg"_s);
    const QString placeholder = h.tree.photo(u"placeholder.jpg"_s);
    {
        // A cloud client's placeholder: the full size on record, hardly any blocks on disk.
        QFile file(placeholder);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(256LL * 1024 * 1024));
    }
    h.open();
    const auto result = MediaAvailabilityService::evaluate(*h.library, MediaAvailabilityService::Strategy::automatic,
                                                           {u"local.jpg"_s, u"placeholder.jpg"_s, u"unknown.jpg"_s});
    QCOMPARE(result.value(u"local.jpg"_s, false), true);
    QCOMPARE(result.value(u"placeholder.jpg"_s, true), false);
    QCOMPARE(result.value(u"unknown.jpg"_s, true), false);
    QCOMPARE(result.size(), 3);
}

void LoadingFolderTest::aCopyThatOutlivesItsLoaderIsDeleted()
{
    if (!media::canWriteClips())
        QSKIP("no clip writer");
    FolderHarness h;
    h.tree.photo(u"IMG_0002.JPG"_s);
    h.tree.clip(u"IMG_0002.MOV"_s, {}, 3.0);
    h.open();
    const QString directory = h.loader->temporaryDirectory();
    test::LogCapture log("AssetLoader");
    // The copy starts within load() and reports back through the library's polls, so it always
    // ends after the loader has gone; the folder stays until then and goes with the copy.
    h.loader->load({u"IMG_0002.JPG"_s, MediaKind::livePhoto}, true, std::nullopt);
    h.loader.reset();
    QVERIFY(QFileInfo::exists(directory));
    QVERIFY(QTest::qWaitFor(
        [&] {
            h.scheduler.advance(10ms);
            return !QFileInfo::exists(directory);
        },
        20000));
    QCOMPARE(QDir(h.cacheDir.path()).entryList({u"loader-*"_s}, QDir::AllEntries | QDir::Hidden), QStringList());
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(u"failed"_s), qPrintable(line));
}

// The user picks another folder, as the authorisation service does it: on the same library
// object, while a prefetch's request for the photo on screen is on its way.
void LoadingFolderTest::loadWaitingForAPrefetchEndsWhenTheFolderChanges()
{
    FolderHarness h;
    h.tree.photo(u"a.jpg"_s, {}, QSize(2000, 1500));
    AssetLoader::Options options;
    options.availabilityService = std::make_shared<test::NothingLocal>();
    h.open(options);
    QTemporaryDir elsewhere;
    const MediaRef photo{u"a.jpg"_s, MediaKind::photo};
    h.loader->prefetch({photo}, u"vorher.jpg"_s, std::nullopt);
    QVERIFY(h.loader->prefetchingIdentifiers().contains(photo.localIdentifier));
    auto waiting = std::make_shared<std::optional<std::optional<LoadedAsset>>>();
    h.loader->load(photo, false, std::nullopt).then([waiting](std::optional<LoadedAsset> value) { *waiting = value; });

    h.library->setLibraryRoot(elsewhere.path());
    QVERIFY(QTest::qWaitFor(
        [&] {
            h.scheduler.advance(10ms);
            return waiting->has_value();
        },
        20000));
    QVERIFY(!waiting->value());
    QVERIFY(h.loader->prefetchingIdentifiers().isEmpty());

    // Nothing of the old folder's requests is left to hold up the photo once its folder is back.
    QSignalSpy scanned(h.library.get(), &FolderPhotoLibrary::scanFinished);
    h.library->setLibraryRoot(h.libraryDir.path());
    QVERIFY(scanned.wait(60000));
    const auto again = h.run(h.loader->load(photo, false, std::nullopt));
    QVERIFY(again);
    QCOMPARE(again->kind, LoadedAsset::Kind::photo);
}

TAVRINO_TEST_MAIN(LoadingFolderTest)
#include "tst_loadingfolder.moc"
