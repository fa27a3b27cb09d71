// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/AlbumBrowserService.h"
#include "library/SeasonalSyncService.h"
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "support/AssetBuilder.h"
#include "support/FakePhotoLibrary.h"
#include "support/TaskRunner.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using namespace tavrino;
using namespace Qt::StringLiterals;
using test::AssetBuilder;

namespace {

// Checks that a playlist with a seasonal rule is refilled from the library with the media of the
// rule's days, and that a sync that cannot finish leaves the playlist as it was. Each test starts
// with a temporary store, a fake library of five assets and the services built on them. It then
// stores a playlist, runs the sync on the fake scheduler and compares counts, items and orders.
// The time comes from the store's fake clock and the days are reckoned in this zone, so the
// machine's own settings play no part.
const QTimeZone berlin("Europe/Berlin");

QDateTime local(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), berlin);
}

// Writes each item as identifier@order in list order, so one comparison covers which items there
// are, their sequence and their order values.
QString describe(const Playlist &playlist)
{
    QStringList parts;
    for (const MediaItem *item : playlist.items())
        parts << QStringLiteral("%1@%2").arg(item->localIdentifier()).arg(item->order());
    return parts.join(QLatin1Char(' '));
}

} // namespace

class SeasonalSyncTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void syncTakesAllMediaOfTheDaysInDateOrder();
    void syncCoversANewYear();
    void ruleWinsOverAlbumLinkWhichStays();
    void failuresChangeNothing_data();
    void failuresChangeNothing();
    void emptySelectionEmptiesThePlaylist();
    void failedSaveRollsBack();
    void playlistDeletedWhileTheLibraryIsReadTakesNothing();

private:
    Playlist *rulePlaylist(const std::optional<QString> &ruleJson, const QStringList &items);
    std::optional<ServiceResult<SyncCounts>> sync(Playlist *playlist);

    std::unique_ptr<test::TemporaryStore> m_store;
    std::unique_ptr<FakePhotoLibrary> m_library;
    std::unique_ptr<AlbumBrowserService> m_browser;
    std::unique_ptr<SeasonalSyncService> m_service;
};

void SeasonalSyncTest::init()
{
    m_store = std::make_unique<test::TemporaryStore>(ModelSchema::schema());
    // The clock bounds the years a sync looks at: on this date Christmas 2021 and 2023 are past
    // and Christmas 2025 is not.
    m_store->clock.setNow(local(2024, 6, 1));
    m_library = std::make_unique<FakePhotoLibrary>(m_store->scheduler);
    m_library->addAsset(AssetBuilder(u"2021-fav-video"_s).video().favorite().created(local(2021, 12, 25)));
    m_library->addAsset(AssetBuilder(u"2021-photo"_s).created(local(2021, 12, 24, 23)));
    m_library->addAsset(AssetBuilder(u"2023-photo"_s).created(local(2023, 12, 26, 0)));
    // The first moment after the holiday in Berlin, which is 23:00 on 26 December in UTC. Days
    // reckoned in UTC would take this asset too.
    m_library->addAsset(AssetBuilder(u"2023-other-day"_s).created(local(2023, 12, 27, 0)));
    m_library->addAsset(AssetBuilder(u"undated"_s));
    m_browser = std::make_unique<AlbumBrowserService>(*m_library, m_store->scheduler);
    m_service = std::make_unique<SeasonalSyncService>(*m_library, *m_browser, m_store->clock, berlin);
}

void SeasonalSyncTest::cleanup()
{
    // Taken down from the service to the store, because each was built on those below it.
    // Otherwise the next init would replace the store while the old library and services still
    // stood on it.
    m_service.reset();
    m_browser.reset();
    m_library.reset();
    m_store.reset();
}

// Gives the items orders 0, 1, 2 and so on, and the kind photo whatever the library says. The
// playlist is saved here so that later checks for unsaved changes concern the sync alone.
Playlist *SeasonalSyncTest::rulePlaylist(const std::optional<QString> &ruleJson, const QStringList &items)
{
    QList<MediaItem *> list;
    for (const QString &item : items)
        list << new MediaItem(QUuid::createUuid(), item, MediaKind::photo, list.size());
    auto *playlist = new Playlist(u"Weihnachten"_s, list, m_store->clock);
    playlist->setSeasonalRuleJSON(ruleJson);
    m_store->context().insert(playlist);
    if (!m_store->context().save().succeeded())
        qFatal("the fixture playlist could not be saved");
    return playlist;
}

std::optional<ServiceResult<SyncCounts>> SeasonalSyncTest::sync(Playlist *playlist)
{
    return test::runTask(m_service->syncSeasonalPlaylist(playlist, m_store->context()), m_store->scheduler);
}

const QString christmas = QString::fromUtf8(
    R"({"type":"holiday","fixedDays":[],"holidayKeys":["christmas"],"displayName":"Weihnachten"})");

void SeasonalSyncTest::syncTakesAllMediaOfTheDaysInDateOrder()
{
    // Made with favourite videos only and reordered by hand.
    Playlist *playlist = rulePlaylist(christmas, {u"2021-fav-video"_s});
    playlist->items().first()->setOrder(5);
    // Time moves on after the playlist was made, so updatedAt can match the clock only if the sync
    // set it.
    m_store->clock.advance(std::chrono::minutes(1));
    const auto result = sync(playlist);
    QVERIFY(result && result->succeeded());
    // Two added and none removed, as the video was already there. Its item is kept, but goes from
    // order 5 to 1 and from the fixture's kind photo to video.
    QCOMPARE(result->value(), (SyncCounts{2, 0}));
    QCOMPARE(describe(*playlist), u"2021-photo@0 2021-fav-video@1 2023-photo@2"_s);
    QCOMPARE(playlist->items().at(1)->kind(), MediaKind::video);
    QCOMPARE(playlist->updatedAt(), m_store->clock.now());
    QVERIFY(!m_store->context().hasChanges());
}

void SeasonalSyncTest::syncCoversANewYear()
{
    Playlist *playlist = rulePlaylist(christmas, {});
    QCOMPARE(sync(playlist)->value(), (SyncCounts{3, 0}));
    m_library->addAsset(AssetBuilder(u"2025-photo"_s).created(local(2025, 12, 24, 8)));
    // The new photo lies after the clock's June 2024, so it is not taken yet. The repeated sync
    // adds no duplicates either.
    QCOMPARE(sync(playlist)->value(), (SyncCounts{0, 0}));
    m_store->clock.setNow(local(2026, 1, 2));
    QCOMPARE(sync(playlist)->value(), (SyncCounts{1, 0}));
}

void SeasonalSyncTest::ruleWinsOverAlbumLinkWhichStays()
{
    Playlist *playlist = rulePlaylist(christmas, {u"2023-other-day"_s});
    playlist->setReferencedAlbumLocalIdentifier(u"album:Anderes"_s);
    // The three holiday assets come in and the one item outside the days goes. The library has no
    // album of that identifier, so these counts can only come from the rule.
    QCOMPARE(sync(playlist)->value(), (SyncCounts{3, 1}));
    QCOMPARE(playlist->referencedAlbumLocalIdentifier(), std::optional(u"album:Anderes"_s));
}

void SeasonalSyncTest::failuresChangeNothing_data()
{
    QTest::addColumn<std::optional<QString>>("rule");
    QTest::addColumn<LibraryState>("state");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString noRule = u"Keine saisonale Regel gesetzt"_s;
    QTest::newRow("no rule") << std::optional<QString>() << LibraryState::ready << 1 << noRule;
    QTest::newRow("not json") << std::optional(u"{type"_s) << LibraryState::ready << 1 << noRule;
    QTest::newRow("no display name") << std::optional(uR"({"type":"holiday","fixedDays":[]})"_s) << LibraryState::ready
                                     << 1 << noRule;
    QTest::newRow("only unknown keys") << std::optional(
        uR"({"type":"holiday","fixedDays":[],"holidayKeys":["bogus"],"displayName":"X"})"_s)
                                       << LibraryState::ready << 1 << noRule;
    QTest::newRow("no holiday keys") << std::optional(
        uR"({"type":"holiday","fixedDays":[{"month":1,"day":1}],"displayName":"X"})"_s)
                                     << LibraryState::ready << 1 << noRule;
    // No year has an April 31, so the rule counts as not set. A February 29 rule is valid, as
    // emptySelectionEmptiesThePlaylist shows, even when it finds nothing.
    QTest::newRow("a day no year has") << std::optional(
        uR"({"type":"fixedDays","fixedDays":[{"month":4,"day":31}],"holidayKeys":[],"displayName":"X"})"_s)
                                       << LibraryState::ready << 1 << noRule;
    // The rule is valid in the last two rows, so code 2 comes from the library's state. A library
    // that cannot be read must not pass for one without matches, or the playlist would be emptied.
    QTest::newRow("library unavailable") << std::optional(christmas) << LibraryState::unavailable << 2
                                         << u"Mediathek nicht verfügbar"_s;
    QTest::newRow("first index building")
        << std::optional(christmas) << LibraryState::indexing << 2 << u"Mediathek nicht verfügbar"_s;
}

void SeasonalSyncTest::failuresChangeNothing()
{
    QFETCH(std::optional<QString>, rule);
    QFETCH(LibraryState, state);
    QFETCH(int, code);
    QFETCH(QString, message);
    m_library->setState(state);
    Playlist *playlist = rulePlaylist(rule, {u"2023-other-day"_s, u"gone"_s});
    const QDateTime updatedAt = playlist->updatedAt();
    m_store->clock.advance(std::chrono::minutes(1));
    const auto result = sync(playlist);
    QVERIFY(result && !result->succeeded());
    QCOMPARE(*result->error(), (ServiceError{u"SeasonalSyncService"_s, code, message}));
    QCOMPARE(describe(*playlist), u"2023-other-day@0 gone@1"_s);
    QCOMPARE(playlist->updatedAt(), updatedAt);
    QVERIFY(!m_store->context().hasChanges());
}

void SeasonalSyncTest::emptySelectionEmptiesThePlaylist()
{
    Playlist *playlist = rulePlaylist(
        uR"({"type":"fixedDays","fixedDays":[{"month":2,"day":29}],"holidayKeys":[],"displayName":"Schalttag"})"_s,
        {u"2021-photo"_s, u"2023-photo"_s});
    // No asset was made on a February 29, so both items go; finding nothing is a success with zero
    // added.
    QCOMPARE(sync(playlist)->value(), (SyncCounts{0, 2}));
    QCOMPARE(describe(*playlist), QString());
}

void SeasonalSyncTest::failedSaveRollsBack()
{
    Playlist *playlist = rulePlaylist(christmas, {u"2023-other-day"_s, u"2021-photo"_s});
    SqliteDatabase raw = m_store->raw();
    // Makes the database refuse to delete items. The playlist must hold one that the sync drops,
    // here 2023-other-day, or the trigger would not fire.
    QVERIFY(!raw.execute(
        QStringLiteral("CREATE TRIGGER fail BEFORE DELETE ON MediaItem BEGIN SELECT RAISE(ABORT, 'read-only'); END")));
    const auto result = sync(playlist);
    QVERIFY(result && !result->succeeded());
    QVERIFY(result->error()->message.contains(u"read-only"_s));
    // A finished sync would have put 2021-photo at order 0. Finding it at 1 shows that the
    // renumbering was undone as well as the additions and removals; the reopened store shows the
    // same on disk.
    QCOMPARE(describe(*playlist), u"2023-other-day@0 2021-photo@1"_s);
    QCOMPARE(describe(*m_store->reopen().fetch<Playlist>().first()), u"2023-other-day@0 2021-photo@1"_s);
}

void SeasonalSyncTest::playlistDeletedWhileTheLibraryIsReadTakesNothing()
{
    Playlist *playlist = rulePlaylist(christmas, {});
    // A QCoro task runs at once up to its first suspension, so the sync has begun before the
    // playlist is removed. Items it still added would turn up in the fetch at the end.
    QCoro::Task<ServiceResult<SyncCounts>> running = m_service->syncSeasonalPlaylist(playlist, m_store->context());
    m_store->context().remove(playlist);
    const auto result = test::runTask(std::move(running), m_store->scheduler);
    QVERIFY(result && !result->succeeded());
    QVERIFY(m_store->context().fetch<MediaItem>().isEmpty());
}

TAVRINO_TEST_MAIN(SeasonalSyncTest)
#include "tst_seasonalsync.moc"
