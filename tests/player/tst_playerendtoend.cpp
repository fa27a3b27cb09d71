// SPDX-License-Identifier: GPL-3.0-or-later
// The player view model plays part of the demo library through with the real folder library,
// loader and video playback on the real clock, the way a window would but without its views.
// The show runs once for the whole test case; each test checks one thing it should have done.
#include "library/MediaKindOfAsset.h"
#include "make-demo-library/DemoLibraryPlan.h"
#include "make-demo-library/DemoLibraryWriter.h"
#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "model/RepeatMode.h"
#include "platform/media/VideoPlayback.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"
#include "player/LocationNameService.h"
#include "player/SlideshowPlayerViewModel.h"
#include "support/FakeCursorControl.h"
#include "support/FakeDisplaySleepInhibitor.h"
#include "support/FakeReverseGeocoder.h"
#include "support/MediaFixtures.h"
#include "support/ScannedLibrary.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// The show, in playlist order. Far-apart neighbours: Berlin, Hamburg, the Zugspitze, Rome, Lake
// Constance and Berlin again; the two Roman photos are taken a few metres apart.
struct ShowItem
{
    // Relative to the library's root, and used twice: to fetch the scanned asset and to name the
    // medium in its playlist item.
    QString path;
    MediaKind kind;
};

// An item's index here becomes its order in the playlist and its key in all the records, so the
// expected timeline and the data rows must follow any change to this list.
const QList<ShowItem> showItems = {
    {u"IMG_0001.jpg"_s, MediaKind::photo},
    {u"Familie/Weihnachten 2019/IMG_1004.jpg"_s, MediaKind::photo},
    {u"Reisen/Alpen 2020/PANO_0001.jpg"_s, MediaKind::panorama},
    {u"Reisen/Italien 2023/Rom/IMG_8003.HEIC"_s, MediaKind::livePhoto},
    {u"Reisen/Italien 2023/Rom/IMG_8004.HEIC"_s, MediaKind::photo},
    {u"Videos/VID_0001.mp4"_s, MediaKind::video},
    {u"Videos/VID_0002.mp4"_s, MediaKind::video},
};

constexpr double slideSeconds = 1.0;
// Shorter than both clips, which last 4 s and 3 s, so each video has to be cut off by the limit
// and not by its own end.
constexpr double videoLimitSeconds = 1.5;
// Every far-apart pair above lies more than 250 km apart.
constexpr double thresholdKm = 100.0;
// Spent twice at most: once on scanning the library and once on the whole show. Both pass as soon
// as their condition holds.
constexpr int showTimeoutMs = 45000;

// What the view model put on screen for one item while it was current.
struct Shown
{
    // Stays invalid for an item that never had an image on screen, which is what the videos are
    // expected to leave behind.
    QSize imageSize;
    bool livePhotoPlayer = false;
    bool videoPlayer = false;
    double videoEndTime = 0.0;
    // Where the clip was when the player was taken off screen; negative while it is on screen.
    double videoStoppedAt = -1.0;
    bool videoAtEnd = false;
    QSize videoShownSize;
};

} // namespace

// Qt Test runs initTestCase first, where the entire show takes place. The tests after it only
// compare what was recorded, so they need no event loop and do not depend on each other.
class PlayerEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyItemIsShownOnceInOrderWithRouteSlidesBetweenFarApartPlaces();
    void nothingFailsToLoad();
    void eachItemIsShownAsItsKind_data();
    void eachItemIsShownAsItsKind();
    void videosStopAtTheirLimit_data();
    void videosStopAtTheirLimit();
    void displaySleepIsHeldWhilePlayingAndReleasedAtTheEnd();
    void theLibraryIsUnchanged();

private:
    int currentOrder() const;
    void note(int order);
    void watch();

    // Declared before the library and the view model so that, members being destroyed in reverse
    // order, the folders outlast everything that reads from them.
    QTemporaryDir m_libraryDir;
    QTemporaryDir m_cacheDir;
    QByteArray m_checksumBefore;
    std::unique_ptr<FolderPhotoLibrary> m_library;
    std::unique_ptr<FakeDisplaySleepInhibitor> m_inhibitor;
    std::unique_ptr<FakeCursorControl> m_cursor;
    std::unique_ptr<FakeReverseGeocoder> m_geocoder;
    std::unique_ptr<LocationNameService> m_placeNames;
    std::unique_ptr<Playlist> m_playlist;
    std::unique_ptr<SlideshowPlayerViewModel> m_model;

    QStringList m_timeline;
    QMap<int, Shown> m_shown;
    QStringList m_errors;
    // Clears itself if the player is destroyed before the change is announced. The stop position
    // then stays negative and videosStopAtTheirLimit fails, instead of a dangling pointer being
    // read.
    QPointer<VideoPlayback> m_videoOnScreen;
    // The order under which the player on screen was recorded, kept because the current item may
    // already be the next one when that player leaves.
    int m_videoOrder = -1;
    bool m_heldWhilePlaying = false;
};

// A failed check returns from here at once. Qt Test then skips the tests but still calls
// cleanupTestCase, with some of the members possibly still null.
void PlayerEndToEndTest::initTestCase()
{
    QVERIFY(m_libraryDir.isValid());
    QVERIFY(m_cacheDir.isValid());
    const demo::DemoLibraryReport report = demo::DemoLibraryWriter::write(demo::DemoLibraryPlan(), m_libraryDir.path());
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    // Taken before the library is opened, so that the scan is covered by the comparison as well as
    // the playback.
    m_checksumBefore = treeChecksum(m_libraryDir.path());

    Scheduler &scheduler = Scheduler::system();
    Clock &clock = Clock::system();
    m_library = openScannedLibrary(m_libraryDir.path(), m_cacheDir.path(), showTimeoutMs);
    QVERIFY(m_library);
    QCOMPARE(m_library->state(), LibraryState::ready);

    QList<MediaItem *> items;
    for (qsizetype order = 0; order < showItems.size(); ++order) {
        const std::optional<PhotoAsset> asset = m_library->fetchAsset(showItems[order].path);
        QVERIFY2(asset, qPrintable(showItems[order].path));
        // Ties the kinds written in the list to what the scan found. Without it, the show could
        // run with kinds that the files do not have.
        QCOMPARE(mediaKindOfAsset(*asset), showItems[order].kind);
        items << new MediaItem(QUuid::createUuid(), showItems[order].path, showItems[order].kind, int(order));
    }
    m_playlist = std::make_unique<Playlist>(u"Quer durch"_s, items, clock);
    PlaylistSettings &settings = *m_playlist->settings();
    settings.setSlideDuration(slideSeconds);
    settings.setMaxVideoDuration(videoLimitSeconds);
    // The wait at the end of this function needs a show that ends by itself; a repeating one would
    // run into the timeout.
    settings.setRepeatMode(RepeatMode::off);
    settings.setShuffleEnabled(false);
    settings.setTravelInfoEnabled(true);
    settings.setTravelInfoThresholdKm(thresholdKm);

    m_inhibitor = std::make_unique<FakeDisplaySleepInhibitor>();
    m_cursor = std::make_unique<FakeCursorControl>();
    m_geocoder = std::make_unique<FakeReverseGeocoder>(scheduler, clock);
    m_placeNames = std::make_unique<LocationNameService>(*m_geocoder, scheduler, clock, Duration::zero(),
                                                         std::chrono::seconds(30));
    AssetLoader::Options loaderOptions;
    loaderOptions.temporaryParent = m_cacheDir.path();
    loaderOptions.photoDecodeLimit = QSize(1920, 1080);
    m_model = std::make_unique<SlideshowPlayerViewModel>(SlideshowPlayerViewModel::Services{
        *m_library, clock, scheduler, *m_inhibitor, *m_cursor, nullptr, *m_placeNames, {}, {}, loaderOptions});
    // Connected before the start, so that whatever is announced for the first item is recorded
    // too.
    watch();

    m_model->start(m_playlist.get(), 0, true);
    // Checked before waiting, because a show that never started would also count as no longer
    // playing and the wait could pass at once.
    QVERIFY(m_model->engine()->isPlaying());
    // Runs the event loop until playback has stopped and the display sleep assertion is gone.
    // Waiting for both lets the tests compare the final request and release counts.
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->engine()->isPlaying() && !m_model->hasAssertion(), showTimeoutMs);
}

void PlayerEndToEndTest::cleanupTestCase()
{
    // The model is null when initTestCase failed early. Otherwise it is cleaned up and destroyed
    // first, since it was built on references to the library and the place names, and it was
    // started with the playlist.
    if (m_model)
        m_model->cleanup();
    m_model.reset();
    m_playlist.reset();
    m_placeNames.reset();
    m_library.reset();
}

int PlayerEndToEndTest::currentOrder() const
{
    const MediaItem *current = m_model->engine()->currentItem();
    return current ? int(current->order()) : -1;
}

void PlayerEndToEndTest::note(int order)
{
    const QString entry = QString::number(order);
    // Only neighbouring repeats are merged: a Live Photo's still and its clip both note 3 and give
    // one entry. An item that came back later would add a second entry and fail the order test.
    if (m_timeline.isEmpty() || m_timeline.last() != entry)
        m_timeline << entry;
}

// Records what goes on screen the way the views would see it, and starts a video once its
// player is there, as the video layer does.
void PlayerEndToEndTest::watch()
{
    SlideshowPlayerViewModel *model = m_model.get();
    connect(model, &SlideshowPlayerViewModel::currentImageChanged, this, [this, model] {
        // The signal also comes when the image is taken away, which must not count as showing an
        // item.
        if (model->currentImage().isNull())
            return;
        note(currentOrder());
        m_shown[currentOrder()].imageSize = model->currentImage().size();
    });
    connect(model, &SlideshowPlayerViewModel::currentLivePhotoVideoPlayerChanged, this, [this, model] {
        if (!model->currentLivePhotoVideoPlayer())
            return;
        note(currentOrder());
        m_shown[currentOrder()].livePhotoPlayer = true;
    });
    connect(model, &SlideshowPlayerViewModel::currentVideoPlayerChanged, this, [this, model] {
        // The outgoing player is measured before the pointer moves on. When item 6 replaces item
        // 5, the position is filed under 5 first and the new player under 6 afterwards.
        if (m_videoOnScreen) {
            Shown &shown = m_shown[m_videoOrder];
            shown.videoStoppedAt = m_videoOnScreen->position();
            shown.videoAtEnd = m_videoOnScreen->isAtEnd();
            shown.videoShownSize = m_videoOnScreen->shownSize();
        }
        m_videoOnScreen = qobject_cast<VideoPlayback *>(model->currentVideoPlayer());
        if (!m_videoOnScreen)
            return;
        m_videoOrder = currentOrder();
        note(m_videoOrder);
        m_shown[m_videoOrder].videoPlayer = true;
        m_shown[m_videoOrder].videoEndTime = m_videoOnScreen->forwardPlaybackEndTime();
        // Queued, so that the call arrives after the handling of this signal has returned. With
        // the model as context, it is dropped if the model is destroyed first.
        QTimer::singleShot(0, model, &SlideshowPlayerViewModel::videoLayerShown);
    });
    connect(model, &SlideshowPlayerViewModel::loadingErrorChanged, this, [this, model] {
        if (!model->loadingErrorText().isEmpty())
            m_errors << u"%1: %2"_s.arg(currentOrder()).arg(model->loadingErrorText());
    });
    connect(model->route(), &TravelRoute::mapRouteDataChanged, this, [this, model] {
        if (!model->route()->hasMapRoute())
            return;
        // The engine has already moved on to the destination when the route appears, so the route
        // from item 0 is entered as "route to 1", ahead of the entry "1".
        const QString entry = u"route to %1"_s.arg(currentOrder());
        if (m_timeline.isEmpty() || m_timeline.last() != entry)
            m_timeline << entry;
    });
    connect(model, &SlideshowPlayerViewModel::hasAssertionChanged, this, [this, model] {
        // Has to be caught during the show, as the assertion is released again by the time the
        // tests run.
        if (model->hasAssertion() && model->engine()->isPlaying())
            m_heldWhilePlaying = true;
    });
}

void PlayerEndToEndTest::everyItemIsShownOnceInOrderWithRouteSlidesBetweenFarApartPlaces()
{
    // Seven items and five routes. There is none between 3 and 4, the two Roman photos, whose
    // distance is far below the 100 km threshold.
    const QStringList expected = {u"0"_s, u"route to 1"_s, u"1"_s, u"route to 2"_s, u"2"_s, u"route to 3"_s, u"3"_s,
                                  u"4"_s, u"route to 5"_s, u"5"_s, u"route to 6"_s, u"6"_s};
    QCOMPARE(m_timeline, expected);
}

void PlayerEndToEndTest::nothingFailsToLoad()
{
    QCOMPARE(m_errors, QStringList());
}

void PlayerEndToEndTest::eachItemIsShownAsItsKind_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("image");
    // Width against height of the image on screen: 1 landscape, -1 portrait, 0 none.
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("livePhotoPlayer");
    QTest::addColumn<bool>("videoPlayer");

    QTest::newRow("photo") << 0 << true << 1 << false << false;
    QTest::newRow("photo turned by its orientation tag") << 1 << true << -1 << false << false;
    QTest::newRow("panorama") << 2 << true << 1 << false << false;
    QTest::newRow("live photo: still and clip") << 3 << true << 1 << true << false;
    QTest::newRow("heic turned by its orientation tag") << 4 << true << -1 << false << false;
    QTest::newRow("video") << 5 << false << 0 << false << true;
    QTest::newRow("turned video") << 6 << false << 0 << false << true;
}

void PlayerEndToEndTest::eachItemIsShownAsItsKind()
{
    QFETCH(int, order);
    QFETCH(bool, image);
    QFETCH(int, shape);
    QFETCH(bool, livePhotoPlayer);
    QFETCH(bool, videoPlayer);

    // Checked first because the subscript below would insert an empty record for an item that was
    // never shown.
    QVERIFY(m_shown.contains(order));
    const Shown &shown = m_shown[order];
    QCOMPARE(!shown.imageSize.isEmpty(), image);
    // A size with no area gives 0, and a square one would count as portrait.
    const int actualShape = shown.imageSize.isEmpty() ? 0
                                                      : (shown.imageSize.width() > shown.imageSize.height() ? 1 : -1);
    QCOMPARE(actualShape, shape);
    QCOMPARE(shown.livePhotoPlayer, livePhotoPlayer);
    QCOMPARE(shown.videoPlayer, videoPlayer);
}

void PlayerEndToEndTest::videosStopAtTheirLimit_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<double>("clipSeconds");
    // Width against height as the backend shows the frames: 1 landscape, -1 portrait.
    QTest::addColumn<int>("shape");

    QTest::newRow("4 s clip") << 5 << 4.0 << 1;
    QTest::newRow("3 s clip turned a quarter") << 6 << 3.0 << -1;
}

void PlayerEndToEndTest::videosStopAtTheirLimit()
{
    QFETCH(int, order);
    QFETCH(double, clipSeconds);
    QFETCH(int, shape);

    // A missing item yields a default record, whose end time of 0 fails the next comparison.
    const Shown &shown = m_shown.value(order);
    QCOMPARE(shown.videoEndTime, videoLimitSeconds);
    // Taken off screen, and well before the clip's own end: a stalled GUI thread may let the
    // backend run on a little past the limit, never to the end of the clip.
    QVERIFY2(shown.videoStoppedAt >= 0.0, "the player never left the screen");
    // Half a second of margin: the 4 s clip must have left before 3.5 s and the 3 s clip before
    // 2.5 s, against a limit of 1.5 s.
    QVERIFY2(shown.videoStoppedAt < clipSeconds - 0.5, qPrintable(QString::number(shown.videoStoppedAt)));
    QVERIFY(shown.videoShownSize.isValid());
    QCOMPARE(shown.videoShownSize.width() > shown.videoShownSize.height() ? 1 : -1, shape);
}

void PlayerEndToEndTest::displaySleepIsHeldWhilePlayingAndReleasedAtTheEnd()
{
    QVERIFY(m_heldWhilePlaying);
    // Without at least one request, the two comparisons below would hold for a show that never
    // asked for anything.
    QVERIFY(m_inhibitor->requests >= 1);
    QCOMPARE(m_inhibitor->outstanding(), 0);
    QCOMPARE(m_inhibitor->releases, m_inhibitor->requests);
}

void PlayerEndToEndTest::theLibraryIsUnchanged()
{
    // Runs while the library is still open, as cleanupTestCase comes after the last test.
    QCOMPARE(treeChecksum(m_libraryDir.path()), m_checksumBefore);
}

TAVRINO_GUI_TEST_MAIN(PlayerEndToEndTest)
#include "tst_playerendtoend.moc"
