// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MediaItem.h"
#include "playlists/editor/MediaItemOrdering.h"

#include <QtTest>

#include <memory>

using namespace tavrino;
using namespace Qt::StringLiterals;

namespace {

// Items written as "name:kind@order=yyyy-mm-dd", kind and date optional; the kind is the raw text
// as stored ("p" photo, "v" video, "l" livePhoto, "n" panorama, anything else as it stands).
struct Fixture
{
    // Cuts each word from the outside in: "V:v@1=2020-01-01" gives the head "V:v@1" and the date,
    // then "V:v" and order 1, then name V and kind v. A missing order reads as 0, not as the
    // item's index.
    explicit Fixture(const QString &spec)
    {
        for (const QString &part : spec.split(u' ', Qt::SkipEmptyParts)) {
            const QString head = part.section(u'=', 0, 0);
            const QString date = part.section(u'=', 1);
            const QString nameAndKind = head.section(u'@', 0, 0);
            const qint64 order = head.section(u'@', 1).toLongLong();
            const QString name = nameAndKind.section(u':', 0, 0);
            const QString kind = nameAndKind.section(u':', 1);
            auto item = std::make_unique<MediaItem>(QUuid::createUuid(), name, MediaKind::photo, order);
            static const QHash<QString, QString> kinds{
                {u"v"_s, u"video"_s}, {u"l"_s, u"livePhoto"_s}, {u"n"_s, u"panorama"_s}, {u"p"_s, u"photo"_s}};
            // The raw text is set, so a kind outside the table, such as "clip", is stored
            // unchanged. Without a kind the item stays a photo.
            if (!kind.isEmpty())
                item->setKindRawValue(kinds.value(kind, kind));
            // Noon UTC for each date, so equal dates in a spec are exact ties. An item without a
            // date gets no entry, and that is how lookup() reports it as undated. Entries go by
            // name, so names have to be unique within a spec where dates matter.
            if (!date.isEmpty())
                dates.insert(name, QDateTime(QDate::fromString(date, Qt::ISODate), QTime(12, 0), QTimeZone::utc()));
            // The list keeps plain pointers while owned keeps the items alive. Moving the
            // unique_ptr does not move the item itself.
            items.append(item.get());
            owned.push_back(std::move(item));
        }
        // Connected only once all items are built, so the count covers nothing but what the tested
        // function writes. The lambda holds this, so a fixture has to stay where it was
        // constructed.
        writes = 0;
        for (MediaItem *item : items)
            QObject::connect(item, &MediaItem::orderChanged, [this] { ++writes; });
    }

    // Counts each question, also those answered with no date. The returned function refers to this
    // fixture and must not outlive it.
    MediaItemOrdering::DateLookup lookup()
    {
        return [this](const MediaItem &item) -> std::optional<QDateTime> {
            ++lookups;
            const auto found = dates.constFind(item.localIdentifier());
            return found == dates.cend() ? std::nullopt : std::optional(*found);
        };
    }

    // In the sequence of the spec, which the tests often make differ from the order values.
    QList<MediaItem *> items;
    QHash<QString, QDateTime> dates;
    std::vector<std::unique_ptr<MediaItem>> owned;
    // Counts orderChanged signals, not changed values: sortAndRenumberWritesEveryItem relies on a
    // signal even when an item is given the order it already has.
    int writes = 0;
    int lookups = 0;
};

// Joined into one string, so that a whole sequence is compared at once and a failure prints it
// readably. An empty list gives an empty string, as the "empty" rows expect.
QString names(const QList<MediaItem *> &items)
{
    QStringList parts;
    for (const MediaItem *item : items)
        parts << item->localIdentifier();
    return parts.join(u' ');
}

// The order values in the sequence of the list, not sorted, so "0 1 2" proves both the sequence
// and the numbering.
QString orders(const QList<MediaItem *> &items)
{
    QStringList parts;
    for (const MediaItem *item : items)
        parts << QString::number(item->order());
    return parts.join(u' ');
}

} // namespace

// The plain functions may only pick and sequence items and must leave every order alone; those
// ending in AndRenumber must write each item they return. Fixture::writes tells the two apart.
class MediaItemOrderingTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds the rows of a test by the suffix _data, so the two slots of a pair have to be
    // renamed together.
    void sortsByMode_data();
    void sortsByMode();
    void sortAndRenumberWritesEveryItem();
    void dateSortAsksTheLookupOnly();
    void removalChoosesByKind_data();
    void removalChoosesByKind();
    void keepAndRenumberWritesOnlyKeptItems_data();
    void keepAndRenumberWritesOnlyKeptItems();
};

void MediaItemOrderingTest::sortsByMode_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("sorted");
    const int oldest = int(MediaSortMode::oldestFirst);
    const int newest = int(MediaSortMode::newestFirst);
    const int last = int(MediaSortMode::videosLast);
    const int first = int(MediaSortMode::videosFirst);
    // P0 and P3 share a date and P1 has none. Oldest first starts with P2 from 2019, then P0
    // before P3 because order 0 comes before 3, then P1.
    const QString dated = u"P0@0=2021-05-01 P1@1 P2@2=2019-03-10 P3@3=2021-05-01"_s;
    QTest::newRow("oldest first, equal dates keep order, undated last") << dated << oldest << u"P2 P0 P3 P1"_s;
    // Reversing the oldest-first result would put P3 before P0 and P1 at the front. Ties still go
    // by ascending order, and undated items stay last in both directions.
    QTest::newRow("newest first does not reverse ties") << dated << newest << u"P0 P3 P2 P1"_s;
    QTest::newRow("undated keep their order at the end")
        << u"U1@0 D1@1=2020-01-01 U2@2 D2@3=2019-01-01 U3@4"_s << newest << u"D1 D2 U1 U2 U3"_s;
    // All dates are equal and the input runs C A B, so only the orders 2, 0, 1 can produce A B C.
    QTest::newRow("input sequence does not matter, order does")
        << u"C@2=2020-01-01 A@0=2020-01-01 B@1=2020-01-01"_s << oldest << u"A B C"_s;
    // The Live Photo C counts as no video: the groups are A C and B D, each in ascending order.
    const QString mixed = u"A:p@0 B:v@1 C:l@2 D:v@3"_s;
    QTest::newRow("videos last") << mixed << last << u"A C B D"_s;
    QTest::newRow("videos first") << mixed << first << u"B D A C"_s;
    QTest::newRow("only videos stay") << u"X:v@0 Y:v@1"_s << first << u"X Y"_s;
    QTest::newRow("no video stays") << u"X:n@0 Y:l@1"_s << last << u"X Y"_s;
    QTest::newRow("unknown kind is no video") << u"X:clip@0 Y:v@1"_s << first << u"Y X"_s;
    // B and A both have order 0, so nothing but their place in the input decides. The sort has to
    // be stable.
    QTest::newRow("equal orders keep input sequence") << u"B@0 A@0 C@1"_s << last << u"B A C"_s;
    QTest::newRow("empty") << QString() << oldest << QString();
}

void MediaItemOrderingTest::sortsByMode()
{
    QFETCH(QString, items);
    QFETCH(int, mode);
    QFETCH(QString, sorted);
    Fixture fixture(items);
    // A copy of the list taken before the call, to show that the function did not rearrange the
    // one it was given.
    const QList<MediaItem *> input = fixture.items;
    const QString ordersBefore = orders(input);
    QCOMPARE(names(MediaItemOrdering::sortMediaItems(fixture.items, MediaSortMode(mode), fixture.lookup())), sorted);
    QCOMPARE(fixture.items, input);
    QCOMPARE(orders(input), ordersBefore);
    // Stricter than comparing the orders: it also catches an item being given its own old value.
    QCOMPARE(fixture.writes, 0);
}

void MediaItemOrderingTest::sortAndRenumberWritesEveryItem()
{
    // Two items share order 0. After the sort B keeps 0, A gets 1 and C moves from 1 to 2, so
    // renumbering also resolves duplicates.
    Fixture fixture(u"B@0 A@0 C@1"_s);
    const QList<MediaItem *> sorted = MediaItemOrdering::sortMediaItemsAndRenumber(
        fixture.items, MediaSortMode::videosLast, fixture.lookup());
    QCOMPARE(names(sorted), u"B A C"_s);
    QCOMPARE(orders(sorted), u"0 1 2"_s);
    // The first item already had 0 and is written all the same.
    QCOMPARE(fixture.writes, 3);

    Fixture empty{QString()};
    QVERIFY(MediaItemOrdering::sortMediaItemsAndRenumber(empty.items, MediaSortMode::newestFirst, empty.lookup())
                .isEmpty());
    QCOMPARE(empty.writes, 0);
}

void MediaItemOrderingTest::dateSortAsksTheLookupOnly()
{
    Fixture fixture(u"A@0=2020-01-01 B@1=2019-01-01"_s);
    // Sorting by kind needs no dates, so the lookup must not be called at all.
    std::ignore = MediaItemOrdering::sortMediaItems(fixture.items, MediaSortMode::videosFirst, fixture.lookup());
    QCOMPARE(fixture.lookups, 0);
    QCOMPARE(names(MediaItemOrdering::sortMediaItems(fixture.items, MediaSortMode::oldestFirst, fixture.lookup())),
             u"B A"_s);
    // Only a lower bound, one question for each of the two items: a sort may ask for the same date
    // again while comparing.
    QVERIFY(fixture.lookups >= 2);
}

void MediaItemOrderingTest::removalChoosesByKind_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("kept");
    // The orders run against the input, which shows the two sequences apart: removed items come in
    // input sequence (P L N X), kept ones by ascending order (X N L P). The unknown kind "odd"
    // goes with the photos.
    const QString mixed = u"P:p@4 L:l@3 N:n@2 V:v@1 X:odd@0"_s;
    QTest::newRow("photos: all but videos, input sequence")
        << mixed << int(MediaRemovalMode::photos) << u"P L N X"_s << u"V"_s;
    QTest::newRow("videos") << mixed << int(MediaRemovalMode::videos) << u"V"_s << u"X N L P"_s;
    QTest::newRow("all") << mixed << int(MediaRemovalMode::all) << u"P L N V X"_s << QString();
    QTest::newRow("kept in order sequence")
        << u"V:v@2 B@1 A@0"_s << int(MediaRemovalMode::videos) << u"V"_s << u"A B"_s;
    QTest::newRow("empty") << QString() << int(MediaRemovalMode::videos) << QString() << QString();
}

void MediaItemOrderingTest::removalChoosesByKind()
{
    QFETCH(QString, items);
    QFETCH(int, mode);
    QFETCH(QString, removed);
    QFETCH(QString, kept);
    Fixture fixture(items);
    // The two functions take their arguments in opposite order. Together the results have to cover
    // the input, with no item in both.
    QCOMPARE(names(MediaItemOrdering::mediaItemsToRemove(fixture.items, MediaRemovalMode(mode))), removed);
    QCOMPARE(names(MediaItemOrdering::mediaItemsKeptAfterRemoval(MediaRemovalMode(mode), fixture.items)), kept);
    QCOMPARE(fixture.writes, 0);
}

void MediaItemOrderingTest::keepAndRenumberWritesOnlyKeptItems_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("writes");
    // A and B go from 5 and 9 to 0 and 1, which makes 2 writes. Renumbering the removed videos as
    // well would give 4.
    QTest::newRow("videos removed") << u"A@5 V:v@1 B@9 W:v@0"_s << int(MediaRemovalMode::videos) << u"A B"_s << 2;
    // W comes before V because 3 is less than 7, although V is first in the input.
    QTest::newRow("photos removed") << u"A@5 V:v@7 B@9 W:v@3"_s << int(MediaRemovalMode::photos) << u"W V"_s << 2;
    QTest::newRow("all writes nothing") << u"A@5 V:v@7"_s << int(MediaRemovalMode::all) << QString() << 0;
}

void MediaItemOrderingTest::keepAndRenumberWritesOnlyKeptItems()
{
    QFETCH(QString, items);
    QFETCH(int, mode);
    QFETCH(QString, kept);
    QFETCH(int, writes);
    Fixture fixture(items);
    const QList<MediaItem *> result = MediaItemOrdering::keepMediaItemsAndRenumber(MediaRemovalMode(mode),
                                                                                   fixture.items);
    QCOMPARE(names(result), kept);
    QCOMPARE(fixture.writes, writes);
    // The orders have to run from 0 without gaps, whatever the kept items had before.
    for (qsizetype index = 0; index < result.size(); ++index)
        QCOMPARE(result[index]->order(), index);
}

// Nothing here opens a window, so a core application is enough. The include below brings in the
// moc output, which a Q_OBJECT class declared in a .cpp file needs.
QTEST_GUILESS_MAIN(MediaItemOrderingTest)
#include "tst_mediaitemordering.moc"
