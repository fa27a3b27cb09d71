// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/MediaItem.h"
#include "model/PlaybackState.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "support/FakeClock.h"
#include "support/TestEnvironment.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace tavrino;

namespace {

// Qt tests that pin the behaviour of the model objects: enum values kept as raw text, change
// signals, start values, the two-way link between playlists and items, the album label and the
// seasonal rule stored as JSON. Test slots with a _data partner read their cases from its table,
// and the others build their objects by hand. The helpers in front create items with a fresh id,
// turn a QVariant into an optional text and attach a spy to a property looked up by name. A spy
// has to exist before the write it counts, and an expected count covers just the writes after it
// was attached.
MediaItem *newItem(const QString &identifier, qint64 order = 0, MediaKind kind = MediaKind::photo)
{
    return new MediaItem(QUuid::createUuid(), identifier, kind, order);
}

// An invalid QVariant stands for "no value", which lets one table column hold both an absent text
// and a present but empty one. QVariant() gives nullopt, while a QVariant built from an empty
// QString is valid and gives an optional that holds the empty text.
std::optional<QString> optionalText(const QVariant &value)
{
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Counts the notify signal of one property.
std::unique_ptr<QSignalSpy> spyOnProperty(QObject *object, const char *name)
{
    // The notify signal comes from the meta-object, so one table can cover properties of different
    // classes. An unknown name has index -1 and yields an invalid property without a signal; the
    // spy then records nothing, and a count check in the caller fails.
    const QMetaObject *meta = object->metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty(name));
    return std::make_unique<QSignalSpy>(object, property.notifySignal());
}

} // namespace

// Qt Test runs the private slots as test functions. A slot whose name ends in _data is not a test
// itself: it fills the table for the slot with the same name, which then runs once for each row.
// Renaming one of the two without the other breaks that pairing.
class ModelTypesTest : public QObject
{
    Q_OBJECT

private slots:
    void rawValuesRoundTrip();
    void itemKindFallsBackToPhoto_data();
    void itemKindFallsBackToPhoto();
    void settingsEnumsFallBack_data();
    void settingsEnumsFallBack();
    void everyAssignmentNotifiesOnce_data();
    void everyAssignmentNotifiesOnce();
    void typedWritersNotifyTheirRawValue();
    void newObjectsHoldTheirDefaults();
    void playlistReadsBothDatesFromItsClock();
    void equalItemsAreDistinct();
    void settingsAreCreatedOnce();
    void firstItemByOrderIsStable_data();
    void firstItemByOrderIsStable();
    void noItemListReadsEmpty();
    void albumDisplayNameIsTheTrimmedTitleOrAlbum_data();
    void albumDisplayNameIsTheTrimmedTitleOrAlbum();
    void itemsAndPlaylistStayConsistent();
    void seasonalRuleIsStoredAsJsonAndReadBack();
};

void ModelTypesTest::rawValuesRoundTrip()
{
    // The raw text differs from the enumerator name here: off is stored as "none". The text "off"
    // is therefore unknown and parses to nullopt, not to RepeatMode::off.
    QCOMPARE(toRawValue(RepeatMode::off), QStringLiteral("none"));
    QCOMPARE(repeatModeFromRawValue(u"off"), std::nullopt);
    // The three loops cover what the all... functions return, so an enumerator left out of such a
    // list is not tested here.
    for (MediaKind kind : allMediaKinds())
        QCOMPARE(mediaKindFromRawValue(toRawValue(kind)), kind);
    for (SlideTransition transition : allSlideTransitions())
        QCOMPARE(slideTransitionFromRawValue(toRawValue(transition)), transition);
    for (RepeatMode mode : allRepeatModes())
        QCOMPARE(repeatModeFromRawValue(toRawValue(mode)), mode);
    // QList compares by position, so the order of the kinds is fixed as well as their number. The
    // extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    QCOMPARE(allMediaKinds(),
             (QList<MediaKind>{MediaKind::photo, MediaKind::livePhoto, MediaKind::panorama, MediaKind::video}));
}

void ModelTypesTest::itemKindFallsBackToPhoto_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<MediaKind>("kind");
    QTest::newRow("photo") << QStringLiteral("photo") << MediaKind::photo;
    QTest::newRow("livePhoto") << QStringLiteral("livePhoto") << MediaKind::livePhoto;
    QTest::newRow("panorama") << QStringLiteral("panorama") << MediaKind::panorama;
    QTest::newRow("video") << QStringLiteral("video") << MediaKind::video;
    // Matching is case-sensitive: "Video" is not "video" and therefore reads as photo.
    QTest::newRow("other letter case") << QStringLiteral("Video") << MediaKind::photo;
    QTest::newRow("empty") << QString() << MediaKind::photo;
    QTest::newRow("other word") << QStringLiteral("gif") << MediaKind::photo;
}

void ModelTypesTest::itemKindFallsBackToPhoto()
{
    QFETCH(QString, raw);
    QFETCH(MediaKind, kind);
    std::unique_ptr<MediaItem> item(newItem(QStringLiteral("a")));
    // The fallback applies on reading and not on writing. After setting "gif", kind() gives photo
    // while kindRawValue() still gives "gif", so a raw text this code doesn't know is kept and not
    // overwritten.
    item->setKindRawValue(raw);
    QCOMPARE(item->kind(), kind);
    QCOMPARE(item->kindRawValue(), raw);
}

void ModelTypesTest::settingsEnumsFallBack_data()
{
    QTest::addColumn<QString>("transitionRaw");
    QTest::addColumn<SlideTransition>("transition");
    QTest::addColumn<QString>("repeatRaw");
    QTest::addColumn<RepeatMode>("repeat");
    QTest::newRow("known values") << QStringLiteral("none") << SlideTransition::none << QStringLiteral("all")
                                  << RepeatMode::all;
    // "none" means different things in the two columns: as a transition it is
    // SlideTransition::none, as a repeat mode it is RepeatMode::off.
    QTest::newRow("slides") << QStringLiteral("slideLeft") << SlideTransition::slideLeft << QStringLiteral("none")
                            << RepeatMode::off;
    // "crossfade" is a real raw value, but "off" is just the enumerator name. It gives
    // RepeatMode::off through the fallback, not through a match.
    QTest::newRow("case names") << QStringLiteral("crossfade") << SlideTransition::crossfade << QStringLiteral("off")
                                << RepeatMode::off;
    // "None" falls back to crossfade and "ALL" to off, so a wrong letter case changes the meaning
    // and is not forgiven.
    QTest::newRow("other letter case") << QStringLiteral("None") << SlideTransition::crossfade << QStringLiteral("ALL")
                                       << RepeatMode::off;
    QTest::newRow("empty") << QString() << SlideTransition::crossfade << QString() << RepeatMode::off;
    QTest::newRow("other word") << QStringLiteral("wipe") << SlideTransition::crossfade << QStringLiteral("one")
                                << RepeatMode::off;
}

void ModelTypesTest::settingsEnumsFallBack()
{
    QFETCH(QString, transitionRaw);
    QFETCH(SlideTransition, transition);
    QFETCH(QString, repeatRaw);
    QFETCH(RepeatMode, repeat);
    // Fresh settings start with the repeat text "all", yet unknown text reads as off. The fallback
    // for repeat is thus not the start value, whereas for the transition both are crossfade.
    PlaylistSettings settings;
    settings.setTransitionRawValue(transitionRaw);
    settings.setRepeatModeRawValue(repeatRaw);
    QCOMPARE(settings.transition(), transition);
    QCOMPARE(settings.repeatMode(), repeat);
    // The texts come back exactly as set, even in the rows where the typed getters fell back.
    QCOMPARE(settings.transitionRawValue(), transitionRaw);
    QCOMPARE(settings.repeatModeRawValue(), repeatRaw);
}

void ModelTypesTest::everyAssignmentNotifiesOnce_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    // Each value equals the one the object already holds: assignment still notifies.
    QTest::newRow("item order") << QStringLiteral("MediaItem") << QByteArray("order") << QVariant(qint64(0));
    QTest::newRow("item identifier") << QStringLiteral("MediaItem") << QByteArray("localIdentifier")
                                     << QVariant(QStringLiteral("a"));
    QTest::newRow("item kind") << QStringLiteral("MediaItem") << QByteArray("kindRawValue")
                               << QVariant(QStringLiteral("photo"));
    QTest::newRow("playlist name") << QStringLiteral("Playlist") << QByteArray("name")
                                   << QVariant(QStringLiteral("Urlaub"));
    // This date comes from a separate default FakeClock, not from the one the test passes to the
    // playlist.
    QTest::newRow("playlist updatedAt") << QStringLiteral("Playlist") << QByteArray("updatedAt")
                                        << QVariant(test::FakeClock().now());
    QTest::newRow("settings transition") << QStringLiteral("PlaylistSettings") << QByteArray("transitionRawValue")
                                         << QVariant(QStringLiteral("crossfade"));
    QTest::newRow("settings mute") << QStringLiteral("PlaylistSettings") << QByteArray("isMuted") << QVariant(false);
    QTest::newRow("settings max video duration")
        << QStringLiteral("PlaylistSettings") << QByteArray("maxVideoDuration") << QVariant(10.0);
    // An invalid QVariant stands for "no limit". New settings hold 10.0, so in this row the first
    // assignment changes the value and the second one repeats it.
    QTest::newRow("settings no video limit")
        << QStringLiteral("PlaylistSettings") << QByteArray("maxVideoDuration") << QVariant();
    QTest::newRow("playback index") << QStringLiteral("PlaybackState") << QByteArray("currentIndex")
                                    << QVariant(qint64(0));
    QTest::newRow("playback repeat") << QStringLiteral("PlaybackState") << QByteArray("repeatModeRawValue")
                                     << QVariant(QStringLiteral("none"));
}

void ModelTypesTest::everyAssignmentNotifiesOnce()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    // Locals are destroyed in reverse order, so the clock declared here outlives the playlist that
    // is constructed with it.
    test::FakeClock clock;
    std::unique_ptr<PersistentModel> object;
    // The constructor arguments "a" and "Urlaub" have to match the values in the table, or the
    // rows would no longer assign what the object already holds. A type text without a branch of
    // its own ends up as a PlaybackState.
    if (type == QLatin1String("MediaItem"))
        object.reset(newItem(QStringLiteral("a")));
    else if (type == QLatin1String("Playlist"))
        object.reset(new Playlist(QStringLiteral("Urlaub"), {}, clock));
    else if (type == QLatin1String("PlaylistSettings"))
        object.reset(new PlaylistSettings);
    else
        object.reset(new PlaybackState);

    auto spy = spyOnProperty(object.get(), property.constData());
    // setProperty returns true just for a declared property that accepts the value. For an
    // undeclared name it would add a dynamic property and return false, so a misspelt name in the
    // table fails at this line.
    QVERIFY(object->setProperty(property.constData(), value));
    QVERIFY(object->setProperty(property.constData(), value));
    // Two equal assignments must give two signals. A setter that returns early when the value is
    // unchanged would break this.
    QCOMPARE(spy->count(), 2);
    QCOMPARE(object->property(property.constData()), value);
}

// The typed setters write the raw text, so the signal to listen to is the one of the raw property.
// Repeating the same value signals again, just as it does for the raw setters.
void ModelTypesTest::typedWritersNotifyTheirRawValue()
{
    PlaylistSettings settings;
    QSignalSpy transitionSpy(&settings, &PlaylistSettings::transitionRawValueChanged);
    settings.setTransition(SlideTransition::slideRight);
    settings.setTransition(SlideTransition::slideRight);
    QCOMPARE(transitionSpy.count(), 2);
    QCOMPARE(settings.transitionRawValue(), QStringLiteral("slideRight"));

    QSignalSpy repeatSpy(&settings, &PlaylistSettings::repeatModeRawValueChanged);
    // The text moves from the start value "all" to "none", the raw form of off.
    settings.setRepeatMode(RepeatMode::off);
    QCOMPARE(repeatSpy.count(), 1);
    QCOMPARE(settings.repeatModeRawValue(), QStringLiteral("none"));

    QSignalSpy limitSpy(&settings, &PlaylistSettings::maxVideoDurationChanged);
    // nullopt is a value in its own right here: it removes the limit and is announced like a
    // number would be.
    settings.setMaxVideoDuration(std::nullopt);
    QCOMPARE(limitSpy.count(), 1);
    QCOMPARE(settings.maxVideoDuration(), std::nullopt);
}

// Fixes the start values field by field. Changing a default in a model class has to be matched
// here, and other tests in this class rely on some of them, such as the slide duration of 5.0.
void ModelTypesTest::newObjectsHoldTheirDefaults()
{
    PlaylistSettings settings;
    QCOMPARE(settings.slideDuration(), 5.0);
    QCOMPARE(settings.maxVideoDuration(), std::optional<double>(10.0));
    QCOMPARE(settings.transitionRawValue(), QStringLiteral("crossfade"));
    QCOMPARE(settings.isShuffleEnabled(), false);
    QCOMPARE(settings.repeatModeRawValue(), QStringLiteral("all"));
    QCOMPARE(settings.kenBurnsEnabled(), true);
    QCOMPARE(settings.isMuted(), false);
    QCOMPARE(settings.travelInfoEnabled(), false);
    QCOMPARE(settings.travelInfoThresholdKm(), 5.0);
    QCOMPARE(settings.skipLivePhotoStill(), false);
    // Settings built on their own have no playlist; the link is there when a playlist creates
    // them.
    QCOMPARE(settings.playlist(), nullptr);

    PlaybackState state;
    QCOMPARE(state.playlistId(), std::nullopt);
    QCOMPARE(state.currentIndex(), 0);
    QCOMPARE(state.isPlaying(), false);
    QCOMPARE(state.isShuffleEnabled(), false);
    // The two classes start with different repeat modes: playback state with "none", playlist
    // settings with "all".
    QCOMPARE(state.repeatModeRawValue(), QStringLiteral("none"));

    const QUuid id = QUuid::createUuid();
    MediaItem item(id, QStringLiteral("lib/IMG_1.HEIC"), MediaKind::livePhoto, 7);
    QCOMPARE(item.id(), id);
    QCOMPARE(item.localIdentifier(), QStringLiteral("lib/IMG_1.HEIC"));
    QCOMPARE(item.kindRawValue(), QStringLiteral("livePhoto"));
    QCOMPARE(item.order(), 7);
    // An item constructed directly belongs to no playlist and to no model context.
    QCOMPARE(item.playlist(), nullptr);
    QCOMPARE(item.modelContext(), nullptr);
}

void ModelTypesTest::playlistReadsBothDatesFromItsClock()
{
    // On this night Berlin sets its clocks back from 3:00 to 2:00, so 2:30 occurs twice. A
    // playlist that rebuilt the date from its local clock time alone could land on the other 2:30,
    // one hour away.
    test::FakeClock clock(QDateTime(QDate(2024, 10, 27), QTime(2, 30), QTimeZone("Europe/Berlin")));
    Playlist playlist(QStringLiteral("Herbst"), {}, clock);
    QCOMPARE(playlist.createdAt(), clock.now());
    QCOMPARE(playlist.updatedAt(), clock.now());
    QCOMPARE(playlist.name(), QStringLiteral("Herbst"));
    QVERIFY(!playlist.id().isNull());
    // A new playlist holds an empty list, which is not the same as no list: nullopt is the state
    // tested in noItemListReadsEmpty.
    QCOMPARE(playlist.itemsStorage(), std::optional<QList<MediaItem *>>(QList<MediaItem *>()));
    // The constructor already supplies the settings and sets their link back to the playlist.
    QVERIFY(playlist.settingsStorage());
    QCOMPARE(playlist.settingsStorage()->playlist(), &playlist);
    QCOMPARE(playlist.referencedAlbumLocalIdentifier(), std::nullopt);
    QCOMPARE(playlist.referencedAlbumTitle(), std::nullopt);
    QCOMPARE(playlist.seasonalRuleJSON(), std::nullopt);
    QCOMPARE(playlist.seasonalRuleDisplayName(), std::nullopt);
}

// Two items that agree in id, identifier, kind and order remain two entries, because items are
// told apart by pointer. The same pointer listed twice is a different case and is reduced to one
// entry, as itemsAndPlaylistStayConsistent shows.
void ModelTypesTest::equalItemsAreDistinct()
{
    const QUuid id = QUuid::createUuid();
    auto *first = new MediaItem(id, QStringLiteral("same"), MediaKind::photo, 0);
    auto *second = new MediaItem(id, QStringLiteral("same"), MediaKind::photo, 0);
    Playlist playlist(QStringLiteral("Doppelt"), {first, second});
    QCOMPARE(playlist.items().size(), 2);
    QCOMPARE(playlist.items().indexOf(second), 1);
    QVERIFY(first != second);
}

void ModelTypesTest::settingsAreCreatedOnce()
{
    Playlist playlist(QStringLiteral("Ohne Einstellungen"));
    // Drops the settings the constructor made, so that the getter below has something to create.
    // The spy is attached afterwards and doesn't count this removal.
    playlist.setSettingsStorage(nullptr);
    QSignalSpy spy(&playlist, &Playlist::settingsStorageChanged);

    // This getter can change the playlist: if there are no settings it creates them, links them
    // back, stores them and emits the change signal. Later calls return the same object and stay
    // silent, hence the unchanged count of 1 below.
    PlaylistSettings *created = playlist.settings();
    QVERIFY(created);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(created->playlist(), &playlist);
    QCOMPARE(created->slideDuration(), 5.0);
    QCOMPARE(playlist.settings(), created);
    QCOMPARE(spy.count(), 1);
}

void ModelTypesTest::firstItemByOrderIsStable_data()
{
    // The expected column is an index into the list of orders, with -1 for "no item". For {2, 0,
    // 0} the lowest order 0 stands at positions 1 and 2; the earlier one wins, so the result is 1.
    QTest::addColumn<QList<qint64>>("orders");
    QTest::addColumn<int>("expected");
    QTest::newRow("ties keep the list position") << QList<qint64>{2, 0, 0} << 1;
    QTest::newRow("all equal") << QList<qint64>{1, 1, 1} << 0;
    QTest::newRow("negative first") << QList<qint64>{3, -1, 0} << 1;
    QTest::newRow("one item") << QList<qint64>{5} << 0;
    QTest::newRow("no items") << QList<qint64>{} << -1;
}

void ModelTypesTest::firstItemByOrderIsStable()
{
    QFETCH(QList<qint64>, orders);
    QFETCH(int, expected);
    QList<MediaItem *> items;
    // as_const keeps the loop from detaching the implicitly shared list. The identifiers are the
    // positions "0", "1" and so on, since size() is read before the item is appended.
    for (qint64 order : std::as_const(orders))
        items.append(newItem(QString::number(items.size()), order));
    Playlist playlist(QStringLiteral("Sortiert"), items);
    QCOMPARE(playlist.firstItemByOrder(), expected < 0 ? nullptr : items[expected]);
    // Finding the first item must not sort the list: for {3, -1, 0} the item at index 1 is
    // returned and the three stay in the given order.
    QCOMPARE(playlist.items(), items);
}

void ModelTypesTest::noItemListReadsEmpty()
{
    Playlist playlist(QStringLiteral("Leer"), {newItem(QStringLiteral("a"))});
    // Starting from a list with one item makes this a real change to "no list". Readers of items()
    // need no special case, as they get an empty list.
    playlist.setItemsStorage(std::nullopt);
    QCOMPARE(playlist.itemsStorage(), std::nullopt);
    QVERIFY(playlist.items().isEmpty());
    QCOMPARE(playlist.firstItemByOrder(), nullptr);
}

void ModelTypesTest::albumDisplayNameIsTheTrimmedTitleOrAlbum_data()
{
    QTest::addColumn<QVariant>("identifier");
    QTest::addColumn<QVariant>("title");
    QTest::addColumn<QVariant>("expected");
    const QVariant none;
    const QVariant id(QStringLiteral("album:Urlaub"));
    // The identifier alone decides whether an album is linked. A title without one gives no
    // display name at all.
    QTest::newRow("not linked") << none << QVariant(QStringLiteral("Urlaub")) << none;
    // An identifier that is present but empty still counts as linked; just nullopt means "not
    // linked".
    QTest::newRow("empty identifier is linked")
        << QVariant(QString(QLatin1String(""))) << none << QVariant(QStringLiteral("Album"));
    QTest::newRow("no title") << id << none << QVariant(QStringLiteral("Album"));
    QTest::newRow("empty title") << id << QVariant(QString(QLatin1String(""))) << QVariant(QStringLiteral("Album"));
    // White space is trimmed before the check for an empty title, so a blank title is treated like
    // a missing one and gives "Album".
    QTest::newRow("blank title") << id << QVariant(QStringLiteral("  \n\t ")) << QVariant(QStringLiteral("Album"));
    QTest::newRow("padded title") << id << QVariant(QStringLiteral("\n Sommer 2024 \t"))
                                  << QVariant(QStringLiteral("Sommer 2024"));
    // Trimming affects the two ends and nothing else; the double space inside the title stays.
    QTest::newRow("inner space kept") << id << QVariant(QStringLiteral("Rom  2023"))
                                      << QVariant(QStringLiteral("Rom  2023"));
}

void ModelTypesTest::albumDisplayNameIsTheTrimmedTitleOrAlbum()
{
    QFETCH(QVariant, identifier);
    QFETCH(QVariant, title);
    QFETCH(QVariant, expected);
    Playlist playlist(QStringLiteral("Album-Playlist"));
    playlist.setReferencedAlbumLocalIdentifier(optionalText(identifier));
    playlist.setReferencedAlbumTitle(optionalText(title));
    QCOMPARE(playlist.albumDisplayName(), optionalText(expected));
}

void ModelTypesTest::itemsAndPlaylistStayConsistent()
{
    MediaItem *a = newItem(QStringLiteral("a"));
    MediaItem *b = newItem(QStringLiteral("b"));
    Playlist first(QStringLiteral("Eins"), {a, b});
    Playlist second(QStringLiteral("Zwei"));
    QCOMPARE(a->playlist(), &first);

    // Both spies are attached after the playlists are built, so the signals from setting up the
    // first links aren't counted.
    QSignalSpy firstItems(&first, &Playlist::itemsStorageChanged);
    QSignalSpy aOwner(a, &MediaItem::playlistChanged);
    // Giving an item to another playlist is a move. The item leaves the first list, which signals
    // one change, and the item signals one change of owner, not a step to null and another to the
    // new playlist.
    second.setItemsStorage(QList<MediaItem *>{a});
    QCOMPARE(a->playlist(), &second);
    QCOMPARE(first.items(), QList<MediaItem *>{b});
    QCOMPARE(firstItems.count(), 1);
    QCOMPARE(aOwner.count(), 1);

    // The same move started from the item's side: b leaves the first list and is appended to the
    // second, so {a} becomes {a, b}.
    b->setPlaylist(&second);
    QCOMPARE(second.items(), (QList<MediaItem *>{a, b}));
    QVERIFY(first.items().isEmpty());

    // A repeated pointer is taken once, so {b, b} is stored as {b}. Item a is missing from the new
    // list and loses its playlist.
    second.setItemsStorage(QList<MediaItem *>{b, b});
    QCOMPARE(second.items(), QList<MediaItem *>{b});
    QCOMPARE(a->playlist(), nullptr);
    // No playlist holds a any more, so the test has to delete it itself. Item b is still in the
    // second playlist and is not deleted here.
    delete a;
}

void ModelTypesTest::seasonalRuleIsStoredAsJsonAndReadBack()
{
    Playlist playlist(QStringLiteral("Weihnachten"));
    // Set in advance to show that storing a rule leaves the album link untouched.
    playlist.setReferencedAlbumLocalIdentifier(QStringLiteral("album:x"));
    SeasonalRule rule;
    rule.type = SeasonalRuleType::holiday;
    rule.holidayKeys = {QStringLiteral("heiligabend"), QStringLiteral("silvester")};
    rule.displayName = QStringLiteral("Weihnachten & Silvester");

    QSignalSpy jsonSpy(&playlist, &Playlist::seasonalRuleJSONChanged);
    QSignalSpy nameSpy(&playlist, &Playlist::seasonalRuleDisplayNameChanged);
    // One call updates two properties, the JSON text and the display name, and each signals once.
    playlist.setSeasonalRule(rule);
    QCOMPARE(jsonSpy.count(), 1);
    QCOMPARE(nameSpy.count(), 1);
    // The stored text is exactly what toJson() returns, so a change in that output also changes
    // what playlists store.
    QCOMPARE(playlist.seasonalRuleJSON(), QString::fromUtf8(rule.toJson()));
    QCOMPARE(playlist.seasonalRuleDisplayName(), rule.displayName);
    const std::optional<SeasonalRule> read = playlist.seasonalRule();
    QVERIFY(read);
    QCOMPARE(read->holidayKeys, rule.holidayKeys);
    QCOMPARE(playlist.referencedAlbumLocalIdentifier(), QStringLiteral("album:x"));

    // The closing brace is missing on purpose. The text can't be decoded, so seasonalRule() gives
    // nullopt, yet the stored text stays as it was set.
    const QString broken = QStringLiteral("{\"type\":\"holiday\"");
    playlist.setSeasonalRuleJSON(broken);
    QVERIFY(!playlist.seasonalRule());
    QCOMPARE(playlist.seasonalRuleJSON(), broken);

    // Passing nullopt clears both the JSON text and the display name, including text that could
    // not be decoded.
    playlist.setSeasonalRule(std::nullopt);
    QCOMPARE(playlist.seasonalRuleJSON(), std::nullopt);
    QCOMPARE(playlist.seasonalRuleDisplayName(), std::nullopt);
}

// The class has Q_OBJECT and is defined in a .cpp file, so its moc output has to be included here,
// after the definition.
TAVRINO_TEST_MAIN(ModelTypesTest)
#include "tst_modeltypes.moc"
