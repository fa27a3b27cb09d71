// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoaderHarness.h"
#include "loading/ThumbnailImageProvider.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace tavrino;
using test::LoaderHarness;

// Checks the path from a photo library to a finished thumbnail, first through the loader alone and
// then through the image provider that serves Qt Quick. The fake library is filled and scripted
// first, then make() builds the loader, and the result is awaited through run() or settle(). Qt
// Test runs each test slot once for each row of the table filled by its _data slot. Sizes and the
// library's own counters are compared, so wasted requests fail a test as well as wrong pictures.
class ThumbnailsTest : public QObject
{
    Q_OBJECT

private slots:
    void thumbnailFillsTheRequestedSize_data();
    void thumbnailFillsTheRequestedSize();
    void thumbnailReadsTheImageOnce_data();
    void thumbnailReadsTheImageOnce();
    void providerDeliversAndCanBeCancelled_data();
    void providerDeliversAndCanBeCancelled();
};

void ThumbnailsTest::thumbnailFillsTheRequestedSize_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<bool>("degradedFirst");
    QTest::addColumn<QSize>("expected");
    // The shorter side reaches 160 and the longer one overflows: 4000 * 160 / 3000 = 213. Fitting
    // inside the square would give 160x120 instead.
    QTest::newRow("landscape fills the square") << u"a.jpg"_s << false << QSize(213, 160);
    QTest::newRow("degraded preview is skipped") << u"a.jpg"_s << true << QSize(213, 160);
    // No asset of this name is added, so the loader returns a null image, whose size is 0x0.
    QTest::newRow("asset gone") << u"gone.jpg"_s << false << QSize(0, 0);
}

void ThumbnailsTest::thumbnailFillsTheRequestedSize()
{
    QFETCH(QString, identifier);
    QFETCH(bool, degradedFirst);
    QFETCH(QSize, expected);
    LoaderHarness h;
    h.addPhoto(u"a.jpg"_s, QSize(4000, 3000));
    h.library.setScript(FakePhotoLibrary::RequestKind::image, {10ms, std::nullopt, 4, 100ms, degradedFirst});
    AssetLoader &loader = h.make();
    const QImage image = h.run(loader.loadThumbnail({identifier, MediaKind::photo}, QSize(160, 160)));
    QCOMPARE(image.size(), expected);
    if (!expected.isEmpty())
        QVERIFY(h.library.lastImageOptions().networkAccessAllowed);
}

void ThumbnailsTest::thumbnailReadsTheImageOnce_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("previewOffered");
    QTest::newRow("photo, library offers a preview") << false << true;
    QTest::newRow("photo, no preview") << false << false;
    QTest::newRow("video, library offers a preview") << true << true;
}

// A preview the loader would only throw away is never read: one thumbnail, one read.
void ThumbnailsTest::thumbnailReadsTheImageOnce()
{
    QFETCH(bool, video);
    QFETCH(bool, previewOffered);
    LoaderHarness h;
    if (video)
        h.addVideo(u"a"_s);
    else
        h.addPhoto(u"a"_s, QSize(4000, 3000));
    h.library.setScript(FakePhotoLibrary::RequestKind::image, {10ms, std::nullopt, 4, 100ms, previewOffered});
    AssetLoader &loader = h.make();
    const QImage image = h.run(
        loader.loadThumbnail({u"a"_s, video ? MediaKind::video : MediaKind::photo}, QSize(160, 160)));
    QVERIFY(!image.isNull());
    // Requests and reads are counted apart, because a single request could still read a preview
    // and then the full image.
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::requestImage), 1);
    QCOMPARE(h.library.imageReads(), 1);
}

void ThumbnailsTest::providerDeliversAndCanBeCancelled_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QSize>("expected");
    // An invalid QSize means the caller asked for no size; the result equals that of a 160x160
    // request.
    QTest::newRow("default size") << false << QSize() << QString() << QSize(213, 160);
    QTest::newRow("asked size") << false << QSize(120, 120) << QString() << QSize(160, 120);
    // Corners need a picture of exactly the asked shape, so the 160x120 of the row above is
    // cropped to 120x120.
    QTest::newRow("rounded corners") << false << QSize(120, 120) << u"?corners=0.1"_s << QSize(120, 120);
    QTest::newRow("rounded, default size") << false << QSize() << u"?corners=0.25"_s << QSize(160, 160);
    QTest::newRow("cancelled") << true << QSize() << QString() << QSize(0, 0);
}

void ThumbnailsTest::providerDeliversAndCanBeCancelled()
{
    QFETCH(bool, cancel);
    QFETCH(QSize, requested);
    QFETCH(QString, options);
    QFETCH(QSize, expected);
    LoaderHarness h;
    h.addPhoto(u"Reise 2024/a.jpg"_s, QSize(4000, 3000));
    // With 1 s here and only 100 ms advanced below, cancel() arrives while the request is still
    // open.
    h.library.setScript(FakePhotoLibrary::RequestKind::image, {1s});
    AssetLoader &loader = h.make();
    ThumbnailImageProvider provider(&loader);
    // The caller owns the response, hence the unique_ptr. The identifier is percent-encoded
    // because of its slash and space, while the options follow unencoded so that their question
    // mark still separates them.
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(
        QString::fromLatin1(QUrl::toPercentEncoding(u"Reise 2024/a.jpg"_s)) + options, requested));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    h.scheduler.advance(100ms);
    if (cancel)
        response->cancel();
    h.settle([&] { return !finished.isEmpty(); });
    // A response has to emit finished() exactly once, even when cancelled, since Qt Quick waits
    // for it before letting the response go.
    QCOMPARE(finished.size(), 1);
    // Without an image there is no texture factory at all.
    std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
    QCOMPARE(factory ? factory->image().size() : QSize(0, 0), expected);
    // Rounded corners are cut out: the corner is transparent, the edges' middles are not.
    if (factory && !options.isEmpty()) {
        const QImage image = factory->image();
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
        QCOMPARE(image.pixelColor(image.width() / 2, 0).alpha(), 255);
        QCOMPARE(image.pixelColor(0, image.height() / 2).alpha(), 255);
    }
    // An error text is present exactly when no image came, and being cancelled counts as such.
    QCOMPARE(response->errorString().isEmpty(), !expected.isEmpty());
    QCOMPARE(h.library.pendingRequestCount(), 0);
}

TAVRINO_GUI_TEST_MAIN(ThumbnailsTest)
#include "tst_thumbnails.moc"
