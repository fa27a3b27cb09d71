// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/AssetEntry.h"
#include "library/MediaKindOfAsset.h"
#include "library/PhotosPickerService.h"
#include "library/QuickPlaylistFilters.h"
#include "support/AssetBuilder.h"
#include "support/FakeClock.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using namespace tavrino;
using namespace Qt::StringLiterals;
using test::AssetBuilder;

// Checks how library assets turn into playlist entries: the media kind derived from type and
// subtype bits, the filter built from the photo, video and favourite switches, and the entries
// read from an album. The two table-driven tests take their rows from the slot of the same name
// ending in _data, which Qt Test calls first. The picker tests build their own fake clock,
// scheduler and library, so no state passes from one test to the next. The metatype declarations
// let these types travel through QVariant as column values.
Q_DECLARE_METATYPE(tavrino::MediaType)
Q_DECLARE_METATYPE(tavrino::MediaSubtypes)
Q_DECLARE_METATYPE(tavrino::MediaKind)

class AssetEntriesTest : public QObject
{
    Q_OBJECT

private slots:
    void kindFollowsTheTypeAndKnownSubtypes_data();
    void kindFollowsTheTypeAndKnownSubtypes();
    void filtersRestrictToChosenTypesAndFavourites_data();
    void filtersRestrictToChosenTypesAndFavourites();
    void pickerReadsAlbumInItsOwnOrder();
    void pickerTellsGoneFromEmpty();
};

void AssetEntriesTest::kindFollowsTheTypeAndKnownSubtypes_data()
{
    // Each row streams its values in the order of these columns, while QFETCH looks them up by
    // name, so both must stay in step.
    QTest::addColumn<MediaType>("type");
    QTest::addColumn<MediaSubtypes>("subtypes");
    QTest::addColumn<MediaKind>("kind");
    const auto live = MediaSubtypes(MediaSubtype::photoLive);
    const auto pano = MediaSubtypes(MediaSubtype::photoPanorama);
    // Bits the kind rule does not know (HDR 2, screenshot 4, high frame rate 0x20000).
    const auto hdr = MediaSubtypes::fromInt(2);
    const auto screenshot = MediaSubtypes::fromInt(4);
    QTest::newRow("plain image") << MediaType::image << MediaSubtypes() << MediaKind::photo;
    QTest::newRow("live photo") << MediaType::image << live << MediaKind::livePhoto;
    QTest::newRow("panorama") << MediaType::image << pano << MediaKind::panorama;
    // With both bits set, live photo wins over panorama.
    QTest::newRow("live and panorama") << MediaType::image << (live | pano) << MediaKind::livePhoto;
    QTest::newRow("hdr image") << MediaType::image << hdr << MediaKind::photo;
    QTest::newRow("screenshot") << MediaType::image << screenshot << MediaKind::photo;
    QTest::newRow("video") << MediaType::video << MediaSubtypes() << MediaKind::video;
    // The type decides first: image bits on a video change nothing.
    QTest::newRow("video with image bits")
        << MediaType::video << (live | pano | MediaSubtypes::fromInt(0x20000)) << MediaKind::video;
    // Subtype bits count for images only, so the live bit is ignored here and the kind falls back
    // to photo.
    QTest::newRow("unclassified") << MediaType::unknown << live << MediaKind::photo;
    QTest::newRow("audio") << MediaType(3) << MediaSubtypes() << MediaKind::photo;
}

void AssetEntriesTest::kindFollowsTheTypeAndKnownSubtypes()
{
    QFETCH(MediaType, type);
    QFETCH(MediaSubtypes, subtypes);
    QFETCH(MediaKind, kind);
    PhotoAsset asset = AssetBuilder(u"a"_s).mediaType(type).subtypes(subtypes);
    QCOMPARE(mediaKindOfAsset(asset), kind);
    // The entry carries the asset's identifier over unchanged, next to the same kind.
    QCOMPARE(AssetEntry::fromAsset(asset), (AssetEntry{u"a"_s, kind}));
}

void AssetEntriesTest::filtersRestrictToChosenTypesAndFavourites_data()
{
    QTest::addColumn<bool>("photos");
    QTest::addColumn<bool>("videos");
    QTest::addColumn<bool>("favorites");
    QTest::addColumn<bool>("restricts");
    QTest::addColumn<QList<MediaType>>("types");
    QTest::addColumn<bool>("favoritesOnly");
    using Types = QList<MediaType>;
    // Photos and videos together without favourites exclude nothing, so there is no predicate at
    // all.
    QTest::newRow("photos and videos") << true << true << false << false << Types() << false;
    QTest::newRow("photos") << true << false << false << true << Types{MediaType::image} << false;
    QTest::newRow("videos") << false << true << false << true << Types{MediaType::video} << false;
    QTest::newRow("favourite videos") << false << true << true << true << Types{MediaType::video} << true;
    // Choosing nothing means no restriction, not an empty result.
    QTest::newRow("nothing chosen") << false << false << false << false << Types() << false;
    // The type list stays empty when neither type or both are chosen; only the favourites flag
    // restricts then.
    QTest::newRow("only favourites") << false << false << true << true << Types() << true;
    QTest::newRow("all favourites") << true << true << true << true << Types() << true;
}

void AssetEntriesTest::filtersRestrictToChosenTypesAndFavourites()
{
    QFETCH(bool, photos);
    QFETCH(bool, videos);
    QFETCH(bool, favorites);
    QFETCH(bool, restricts);
    QFETCH(QList<MediaType>, types);
    QFETCH(bool, favoritesOnly);
    const std::optional<AssetFilter> predicate = QuickPlaylistFilters{photos, videos, favorites}.predicate();
    QCOMPARE(predicate.has_value(), restricts);
    // In rows that do not restrict, the last two columns are only placeholders and are not
    // compared.
    if (predicate) {
        QCOMPARE(predicate->mediaTypes, types);
        QCOMPARE(predicate->favoritesOnly, favoritesOnly);
    }
}

void AssetEntriesTest::pickerReadsAlbumInItsOwnOrder()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    FakePhotoLibrary library(scheduler);
    const QDateTime day(QDate(2024, 5, 1), QTime(10, 0), QTimeZone("Europe/Berlin"));
    // The creation dates are 1 May, 3 May and 26 April. Oldest first would give b, c, a, by name
    // a, b, c, and as added c, a, b; the album's a, c, b differs from all three.
    library.addAsset(AssetBuilder(u"c.jpg"_s).created(day));
    library.addAsset(AssetBuilder(u"a.mov"_s).video().created(day.addDays(2)));
    library.addAsset(AssetBuilder(u"b.jpg"_s).subtypes(MediaSubtype::photoLive).created(day.addDays(-5)));
    library.addAlbum(u"album:Reise"_s, u"Reise"_s, {u"a.mov"_s, u"c.jpg"_s, u"b.jpg"_s});
    library.addAlbum(u"album:Leer"_s, u"Leer"_s, {});

    const PhotosPickerService picker(library);
    const QList<AssetEntry> expected{
        {u"a.mov"_s, MediaKind::video}, {u"c.jpg"_s, MediaKind::photo}, {u"b.jpg"_s, MediaKind::livePhoto}};
    QCOMPARE(picker.assetEntries(u"album:Reise"_s), std::optional(expected));
}

void AssetEntriesTest::pickerTellsGoneFromEmpty()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    FakePhotoLibrary library(scheduler);
    library.addAlbum(u"album:Leer"_s, u"Leer"_s, {});
    const PhotosPickerService picker(library);
    // An album that exists but holds nothing gives an optional with an empty list, while an
    // unknown identifier gives an empty optional. A caller can thus tell the two apart.
    QCOMPARE(picker.assetEntries(u"album:Leer"_s), std::optional(QList<AssetEntry>()));
    QCOMPARE(picker.assetEntries(u"album:Weg"_s), std::optional<QList<AssetEntry>>());
}

// The include below is needed because the Q_OBJECT class is defined in this source file.
TAVRINO_TEST_MAIN(AssetEntriesTest)
#include "tst_assetentries.moc"
