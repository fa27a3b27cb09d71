// SPDX-License-Identifier: GPL-3.0-or-later
#include "MenuFixture.h"
#include "library/QuickPlaylistService.h"
#include "playlists/menus/QuickPlaylistMenuModel.h"
#include "playlists/menus/SeasonalPickerViewModel.h"

#include <QSignalSpy>
#include <QtTest>

// Checks the model behind the quick playlist menus, which fills playlists from date ranges, albums
// and seasonal rules. A model without an existing playlist creates one and emits playlistCreated,
// while a model with one extends it and emits addCompleted with the numbers added and skipped and
// the last item's id. Tests get a fresh fixture with a store and a fake library, attach their
// signal spies, call the model and then let the fixture settle, because the work finishes later.
// The two types are declared to the meta-type system so that they can be used as test data
// columns.
Q_DECLARE_METATYPE(tavrino::SeasonalRule)
Q_DECLARE_METATYPE(tavrino::QuickPlaylistFilters)

using namespace tavrino;
using namespace Qt::StringLiterals;
using test::identifiers;

namespace {

// "none", "album" or "rule": the link a playlist carries.
QString linkOf(const Playlist &playlist)
{
    // What counts is whether a value is set and not what it contains, so an empty rule text is a
    // link too. "both" is expected by no test, so a playlist that kept its old link beside the new
    // one fails the comparison.
    if (playlist.seasonalRuleJSON())
        return playlist.referencedAlbumLocalIdentifier() ? u"both"_s : u"rule"_s;
    return playlist.referencedAlbumLocalIdentifier() ? u"album"_s : u"none"_s;
}

// A moment after the fixture's playlists were made, on the same day.
QDateTime later()
{
    // The changed time makes it visible that a playlist was touched, while the unchanged day keeps
    // "today" and "yesterday" on the same assets.
    return test::localTime(2025, 6, 20, 12, 30);
}

SeasonalRule holidays(const QStringList &keys, const QString &name)
{
    // A holiday rule carries no days, just keys and the name to show. That name also becomes the
    // name of a playlist created from the rule.
    return {SeasonalRuleType::holiday, {}, keys, name};
}

SeasonalRule fixedDays(const QList<MonthDay> &days)
{
    // The name is built by the picker's own function, so it has the form that a rule chosen in the
    // picker would have.
    return {SeasonalRuleType::fixedDays, days, {}, SeasonalPickerViewModel::daysDisplayName(days)};
}

} // namespace

class QuickPlaylistMenuModelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dateRangesCreateFilteredPlaylists_data();
    void dateRangesCreateFilteredPlaylists();
    void additionsSkipPresentAssetsAndReportTheLastItem_data();
    void additionsSkipPresentAssetsAndReportTheLastItem();
    void albumEntriesFollowTheLoadedTree();
    void albumsLinkWithoutAsking();
    void seasonalRulesAskBeforeReplacingALink_data();
    void seasonalRulesAskBeforeReplacingALink();
    void noMatchHintNamesHolidaysWithoutAssets_data();
    void noMatchHintNamesHolidaysWithoutAssets();
    void everyPickerOpeningStartsFresh();
    void bigAdditionsGoInSlices_data();
    void bigAdditionsGoInSlices();

private:
    // Replaces the model of an earlier call, so a reference from that call must not be used any
    // more. Without an argument the model is in creating mode, otherwise it adds to the given
    // playlist.
    QuickPlaylistMenuModel &menu(Playlist *existing = nullptr)
    {
        m_menu = std::make_unique<QuickPlaylistMenuModel>();
        m_menu->setServices(m_fixture->services.get());
        m_menu->setExistingPlaylist(existing);
        return *m_menu;
    }

    // Declared before the menu and thus destroyed after it, because the menu uses services that
    // belong to the fixture.
    std::unique_ptr<test::MenuFixture> m_fixture;
    std::unique_ptr<QuickPlaylistMenuModel> m_menu;
};

void QuickPlaylistMenuModelTest::init()
{
    m_fixture = std::make_unique<test::MenuFixture>();
}

// Qt Test keeps one object for the whole run, so members outlive a test unless they are reset
// here. The menu goes first, while the services it points to still exist.
void QuickPlaylistMenuModelTest::cleanup()
{
    m_menu.reset();
    m_fixture.reset();
}

void QuickPlaylistMenuModelTest::dateRangesCreateFilteredPlaylists_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<QuickPlaylistFilters>("filters");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    // The three flags are photos, videos and favourites only. The fixture's day is 20 June 2025,
    // and a created playlist is named after its date range.
    const QuickPlaylistFilters all{true, true, false};
    QTest::newRow("today") << int(QuickPlaylistMenuModel::Today) << all << u"20.06.2025"_s
                           << QStringList{u"today-a"_s, u"today-b"_s, u"today-fav"_s};
    QTest::newRow("videos only") << int(QuickPlaylistMenuModel::Today) << QuickPlaylistFilters{false, true, false}
                                 << u"20.06.2025"_s << QStringList{u"today-b"_s};
    // With both media types switched off the result is the same as with both on, and not an empty
    // playlist.
    QTest::newRow("no media type restricts nothing")
        << int(QuickPlaylistMenuModel::Today) << QuickPlaylistFilters{false, false, false} << u"20.06.2025"_s
        << QStringList{u"today-a"_s, u"today-b"_s, u"today-fav"_s};
    QTest::newRow("favourites") << int(QuickPlaylistMenuModel::Today) << QuickPlaylistFilters{true, true, true}
                                << u"20.06.2025"_s << QStringList{u"today-fav"_s};
    // A range without assets still creates its playlist.
    QTest::newRow("yesterday, empty") << int(QuickPlaylistMenuModel::Yesterday) << all << u"19.06.2025"_s
                                      << QStringList();
    // The range reaches back seven days from today, 20 - 7 = 13, and the name gives both ends.
    QTest::newRow("last 7 days") << int(QuickPlaylistMenuModel::LastSevenDays) << all << u"13.06.2025 – 20.06.2025"_s
                                 << QStringList{u"june18"_s, u"today-a"_s, u"today-b"_s, u"today-fav"_s};
    // Thirty days before 20 June is 21 May. The item today-b is missing because it is the video,
    // as the "videos only" row shows.
    QTest::newRow("last 30 days, photos")
        << int(QuickPlaylistMenuModel::LastThirtyDays) << QuickPlaylistFilters{true, false, false}
        << u"21.05.2025 – 20.06.2025"_s << QStringList{u"june18"_s, u"today-a"_s, u"today-fav"_s};
}

void QuickPlaylistMenuModelTest::dateRangesCreateFilteredPlaylists()
{
    QFETCH(int, preset);
    QFETCH(QuickPlaylistFilters, filters);
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    QuickPlaylistMenuModel &model = menu();
    model.setIncludePhotos(filters.includePhotos);
    model.setIncludeVideos(filters.includeVideos);
    model.setOnlyFavorites(filters.onlyFavorites);
    // The spies are attached before the call, so a signal sent straight away would be counted too.
    QSignalSpy created(&model, &QuickPlaylistMenuModel::playlistCreated);
    QSignalSpy added(&model, &QuickPlaylistMenuModel::addCompleted);
    model.addDateRange(QuickPlaylistMenuModel::DateRangePreset(preset));
    m_fixture->settle();
    // The two signals exclude each other: creating a playlist reports no addition.
    QCOMPARE(created.count(), 1);
    QCOMPARE(added.count(), 0);
    // The first index picks the emission and the second its argument, which is the new playlist.
    auto *playlist = created.at(0).at(0).value<Playlist *>();
    QVERIFY(playlist);
    QCOMPARE(playlist->name(), name);
    QCOMPARE(identifiers(*playlist), items);
    QCOMPARE(m_fixture->store.context().fetch<Playlist>().size(), 1);
}

void QuickPlaylistMenuModelTest::additionsSkipPresentAssetsAndReportTheLastItem_data()
{
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QStringList>("items");
    // "held" is what the playlist contains beforehand, and "entry" is a keyword or an album's
    // identifier. Items that are already there keep their places and new ones are appended.
    QTest::newRow("range into an empty playlist")
        << QStringList() << u"today"_s << 3 << 0 << QStringList{u"today-a"_s, u"today-b"_s, u"today-fav"_s};
    // Today has three assets and today-b is held, so two are added and one is skipped. The asset
    // from outside the range is left alone and not counted.
    QTest::newRow("range partly held") << QStringList{u"today-b"_s, u"old"_s} << u"today"_s << 2 << 1
                                       << QStringList{u"today-b"_s, u"old"_s, u"today-a"_s, u"today-fav"_s};
    QTest::newRow("range all held") << QStringList{u"today-a"_s, u"today-fav"_s, u"today-b"_s} << u"today"_s << 0 << 3
                                    << QStringList{u"today-a"_s, u"today-fav"_s, u"today-b"_s};
    // Nothing to add is still reported, with both numbers zero.
    QTest::newRow("empty range into an empty playlist") << QStringList() << u"yesterday"_s << 0 << 0 << QStringList();
    // The album holds xmas23 and xmas24. The missing xmas23 goes behind the held xmas24, so the
    // playlist is not sorted anew.
    QTest::newRow("album partly held") << QStringList{u"xmas24"_s} << u"album:Feste"_s << 1 << 1
                                       << QStringList{u"xmas24"_s, u"xmas23"_s};
    QTest::newRow("rule partly held") << QStringList{u"xmas23"_s} << u"rule"_s << 1 << 1
                                      << QStringList{u"xmas23"_s, u"xmas24"_s};
}

void QuickPlaylistMenuModelTest::additionsSkipPresentAssetsAndReportTheLastItem()
{
    QFETCH(QStringList, held);
    QFETCH(QString, entry);
    QFETCH(int, added);
    QFETCH(int, skipped);
    QFETCH(QStringList, items);
    Playlist *playlist = m_fixture->playlistWith(u"Ziel"_s, held);
    // Moved on after the playlist was made, so the comparison with updatedAt at the end can tell a
    // change from the creation.
    m_fixture->store.clock.setNow(later());
    QuickPlaylistMenuModel &model = menu(playlist);
    // The album tree is loaded first, so that addAlbum() finds the album by its identifier. The
    // other entries do not depend on it.
    model.loadAlbums();
    m_fixture->settle();
    QSignalSpy created(&model, &QuickPlaylistMenuModel::playlistCreated);
    QSignalSpy completed(&model, &QuickPlaylistMenuModel::addCompleted);
    if (entry == u"today")
        model.addDateRange(QuickPlaylistMenuModel::Today);
    else if (entry == u"yesterday")
        model.addDateRange(QuickPlaylistMenuModel::Yesterday);
    else if (entry == u"rule")
        model.handleSeasonalRule(holidays({u"christmas"_s}, u"Weihnachten"_s));
    else
        model.addAlbum(entry);
    m_fixture->settle();
    QCOMPARE(created.count(), 0);
    QCOMPARE(completed.count(), 1);
    QCOMPARE(completed.at(0).at(0).toInt(), added);
    QCOMPARE(completed.at(0).at(1).toInt(), skipped);
    QCOMPARE(identifiers(*playlist), items);
    // The id is that of the playlist's last item, even when nothing was added: with all of today
    // held it is today-b. It is invalid just when the playlist is empty.
    const QVariant lastItemId = completed.at(0).at(2);
    if (items.isEmpty())
        QVERIFY(!lastItemId.isValid());
    else
        QCOMPARE(lastItemId.toUuid(), playlist->items().constLast()->id());
    // The date moves on in each data row, including those in which nothing was added.
    QCOMPARE(playlist->updatedAt(), later());
    // The addition saves its changes itself and leaves nothing pending in the context.
    QVERIFY(!m_fixture->store.context().hasChanges());
}

void QuickPlaylistMenuModelTest::albumEntriesFollowTheLoadedTree()
{
    QuickPlaylistMenuModel &model = menu();
    QSignalSpy loading(&model, &QuickPlaylistMenuModel::albumsLoadingChanged);
    QVERIFY(!model.albumsLoading());
    model.loadAlbums();
    // The loading state is set within the call itself, so a menu can show it before the library
    // has answered.
    QVERIFY(model.albumsLoading());
    m_fixture->settle();
    QVERIFY(!model.albumsLoading());
    // One change when loading starts and one when it ends.
    QCOMPARE(loading.count(), 2);

    const AlbumMenuModel &tree = *model.albumTree();
    const auto label = [](const AlbumMenuModel &level, int row) {
        return level.data(level.index(row), AlbumMenuModel::LabelRole).toString();
    };
    QCOMPARE(tree.rowCount(), 2);
    QCOMPARE(label(tree, 0), u"Reisen"_s);
    QVERIFY(tree.data(tree.index(0), AlbumMenuModel::IsFolderRole).toBool());
    // A folder's contents are a model of their own, reached through the row, so a menu can be
    // built level by level.
    const AlbumMenuModel &travels = *tree.children(0);
    QCOMPARE(travels.rowCount(), 1);
    QCOMPARE(label(travels, 0), u"Rom (2)"_s);
    QCOMPARE(label(tree, 1), u"Feste (2)"_s);
    QVERIFY(!tree.data(tree.index(1), AlbumMenuModel::IsFolderRole).toBool());
    // A row that is an album has no level below it and gives null, so callers have to check before
    // going deeper.
    QCOMPARE(tree.children(1), nullptr);

    const AlbumMenuModel &smart = *model.smartAlbums();
    QVERIFY(smart.rowCount() > 0);
    for (int row = 0; row < smart.rowCount(); ++row) {
        // The menu keeps the browser's order, so both can be read with the same row number, and
        // labels have the form "title (count)".
        const AlbumInfo &album = m_fixture->services->albumBrowser().smartAlbums().at(row);
        QCOMPARE(label(smart, row), u"%1 (%2)"_s.arg(album.title).arg(album.assetCount));
    }

    // A second menu finds the tree loaded.
    QuickPlaylistMenuModel second;
    // The loaded tree belongs to the shared services and not to one menu model, so the second
    // model has it at once and needs no settling.
    second.setServices(m_fixture->services.get());
    second.loadAlbums();
    QVERIFY(!second.albumsLoading());
    QCOMPARE(second.albumTree()->rowCount(), 2);
}

void QuickPlaylistMenuModelTest::albumsLinkWithoutAsking()
{
    // Starts with a seasonal rule, because replacing one by an album is the case in which a
    // question might be expected.
    Playlist *linked = m_fixture->playlistWith(u"Saison"_s, {});
    QuickPlaylistService::storeSeasonalRule(holidays({u"newYear"_s}, u"Neujahr"_s), *linked);
    QuickPlaylistMenuModel &model = menu(linked);
    model.loadAlbums();
    m_fixture->settle();
    model.addAlbum(u"album:Rom"_s);
    m_fixture->settle();
    QVERIFY(!model.showReplaceRuleConfirmation());
    // "album" and not "both": linking the album has removed the rule.
    QCOMPARE(linkOf(*linked), u"album"_s);
    QCOMPARE(linked->referencedAlbumTitle(), std::optional(u"Rom"_s));
    QCOMPARE(identifiers(*linked), (QStringList{u"june18"_s, u"today-a"_s}));

    QuickPlaylistMenuModel creating;
    creating.setServices(m_fixture->services.get());
    QSignalSpy created(&creating, &QuickPlaylistMenuModel::playlistCreated);
    // An unknown identifier is ignored. The count after settling below is one, which shows that it
    // did not create a playlist later either.
    creating.addAlbum(u"album:unbekannt"_s);
    QCOMPARE(created.count(), 0);
    // This model has not loaded albums itself and relies on the tree that the first one loaded
    // into the shared services.
    creating.addAlbum(u"album:Feste"_s);
    m_fixture->settle();
    QCOMPARE(created.count(), 1);
    auto *playlist = created.at(0).at(0).value<Playlist *>();
    QCOMPARE(playlist->name(), u"Feste"_s);
    QCOMPARE(linkOf(*playlist), u"album"_s);
    QCOMPARE(identifiers(*playlist), (QStringList{u"xmas23"_s, u"xmas24"_s}));
}

void QuickPlaylistMenuModelTest::seasonalRulesAskBeforeReplacingALink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("linkAfter");
    // The playlist holds june18 beforehand. Applying the Christmas rule appends the other two, and
    // cancelling leaves june18 alone.
    const QStringList applied{u"june18"_s, u"xmas23"_s, u"xmas24"_s};
    // The empty answer means that no question comes up, so there is nothing to confirm or cancel.
    QTest::newRow("unlinked: applied at once") << u"none"_s << QString() << false << applied << u"rule"_s;
    QTest::newRow("album, replaced") << u"album"_s << u"Ersetzen"_s << true << applied << u"rule"_s;
    QTest::newRow("album, cancelled") << u"album"_s << u"Abbrechen"_s << true << QStringList{u"june18"_s} << u"album"_s;
    QTest::newRow("rule, replaced") << u"rule"_s << u"Ersetzen"_s << true << applied << u"rule"_s;
    QTest::newRow("rule, cancelled") << u"rule"_s << u"Abbrechen"_s << true << QStringList{u"june18"_s} << u"rule"_s;
    QTest::newRow("empty rule text counts as a link")
        << u"empty"_s << u"Abbrechen"_s << true << QStringList{u"june18"_s} << u"rule"_s;
}

void QuickPlaylistMenuModelTest::seasonalRulesAskBeforeReplacingALink()
{
    QFETCH(QString, link);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(QStringList, items);
    QFETCH(QString, linkAfter);
    Playlist *playlist = m_fixture->playlistWith(u"Ziel"_s, {u"june18"_s});
    if (link == u"album") {
        playlist->setReferencedAlbumLocalIdentifier(u"album:Rom"_s);
        playlist->setReferencedAlbumTitle(u"Rom"_s);
    } else if (link == u"rule") {
        // Stored by the same service that the model's own rules go through, so the playlist looks
        // like one that was linked from the menu.
        QuickPlaylistService::storeSeasonalRule(holidays({u"newYear"_s}, u"Neujahr"_s), *playlist);
    } else if (link == u"empty") {
        playlist->setSeasonalRuleJSON(QString(u""_s));
    }
    QuickPlaylistMenuModel &model = menu(playlist);
    QSignalSpy completed(&model, &QuickPlaylistMenuModel::addCompleted);
    const SeasonalRule christmas = holidays({u"christmas"_s}, u"Weihnachten"_s);
    // The model either applies the rule at once or holds it back as pending until an answer comes,
    // depending on whether the playlist has a link.
    model.handleSeasonalRule(christmas);
    m_fixture->settle();
    QCOMPARE(model.showReplaceRuleConfirmation(), asked);
    // The pending rule and the question go together: one without the other would leave a question
    // with nothing to apply, or a rule that nobody can confirm.
    QCOMPARE(model.pendingSeasonalRule().has_value(), asked);
    // While the question is open, nothing has been added or reported.
    QCOMPARE(completed.count(), asked ? 0 : 1);
    if (answer == u"Ersetzen")
        model.confirmReplaceRule();
    else if (answer == u"Abbrechen")
        model.cancelReplaceRule();
    m_fixture->settle();
    QVERIFY(!model.showReplaceRuleConfirmation());
    QVERIFY(!model.pendingSeasonalRule());
    QCOMPARE(identifiers(*playlist), items);
    QCOMPARE(linkOf(*playlist), linkAfter);
    // More than one item means that the rule was applied, as a cancelled row keeps june18 alone.
    if (items.size() > 1) {
        QCOMPARE(playlist->seasonalRule()->holidayKeys, QStringList{u"christmas"_s});
        QCOMPARE(playlist->seasonalRuleDisplayName(), std::optional(u"Weihnachten"_s));
        QCOMPARE(completed.count(), 1);
        // Two assets were added; june18 was there before and does not belong to the rule, so it is
        // not counted.
        QCOMPARE(completed.at(0).at(0).toInt(), 2);
    } else {
        QCOMPARE(completed.count(), 0);
    }
    // A second answer has nothing left to apply.
    model.confirmReplaceRule();
    m_fixture->settle();
    QCOMPARE(identifiers(*playlist), items);
}

void QuickPlaylistMenuModelTest::noMatchHintNamesHolidaysWithoutAssets_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<SeasonalRule>("rule");
    QTest::addColumn<bool>("onlyFavorites");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("hint");
    // The hint names holidays for which no asset was found. It belongs to the rule's outcome, so
    // it appears both when creating and when adding.
    const QStringList christmas{u"xmas23"_s, u"xmas24"_s};
    QTest::newRow("matches, no hint") << false << holidays({u"christmas"_s}, u"Weihnachten"_s) << false << christmas
                                      << QString();
    QTest::newRow("no match, created") << false << holidays({u"easterMonday"_s}, u"Ostermontag"_s) << false
                                       << QStringList() << u"Keine Fotos für Ostermontag gefunden."_s;
    QTest::newRow("no match, added") << true << holidays({u"easterMonday"_s}, u"Ostermontag"_s) << false
                                     << QStringList() << u"Keine Fotos für Ostermontag gefunden."_s;
    // The names follow the order of the rule's keys. Christmas stands between the two but has
    // assets, so it is left out.
    QTest::newRow("two without, in key order")
        << false << holidays({u"laborDay"_s, u"christmas"_s, u"newYearsEve"_s}, u"x"_s) << false << christmas
        << u"Keine Fotos für Tag der Arbeit, Silvester gefunden."_s;
    // Under the favourites filter Christmas keeps xmas24 and New Year has nothing to show, so just
    // New Year is named.
    QTest::newRow("favourites filter counts")
        << false << holidays({u"newYear"_s, u"christmas"_s}, u"Neujahr, Weihnachten"_s) << true
        << QStringList{u"xmas24"_s} << u"Keine Fotos für Neujahr gefunden."_s;
    // A rule of fixed days stays without a hint even when, as here, it matches nothing.
    QTest::newRow("fixed days never hint") << false << fixedDays({{2, 29}}) << false << QStringList() << QString();
}

void QuickPlaylistMenuModelTest::noMatchHintNamesHolidaysWithoutAssets()
{
    QFETCH(bool, adding);
    QFETCH(SeasonalRule, rule);
    QFETCH(bool, onlyFavorites);
    QFETCH(QStringList, items);
    QFETCH(QString, hint);
    Playlist *target = adding ? m_fixture->playlistWith(u"Ziel"_s, {}) : nullptr;
    QuickPlaylistMenuModel &model = menu(target);
    // The filter has to be set before the rule is handed over, since both the items and the hint
    // depend on it.
    model.setOnlyFavorites(onlyFavorites);
    QSignalSpy created(&model, &QuickPlaylistMenuModel::playlistCreated);
    QSignalSpy hinted(&model, &QuickPlaylistMenuModel::emptyHolidayHintChanged);
    model.handleSeasonalRule(rule);
    m_fixture->settle();
    Playlist *playlist = adding ? target : created.at(0).at(0).value<Playlist *>();
    QCOMPARE(created.count(), adding ? 0 : 1);
    QCOMPARE(identifiers(*playlist), items);
    // The rule is stored even if it matched nothing, so the link does not depend on finding
    // assets.
    QCOMPARE(linkOf(*playlist), u"rule"_s);
    if (!adding)
        QCOMPARE(playlist->name(), rule.displayName);
    QCOMPARE(model.emptyHolidayHint(), hint);
    // The signal comes once per hint, and not at all when the hint stays empty.
    QCOMPARE(hinted.count(), hint.isEmpty() ? 0 : 1);
    model.clearEmptyHolidayHint();
    QVERIFY(model.emptyHolidayHint().isEmpty());
}

void QuickPlaylistMenuModelTest::everyPickerOpeningStartsFresh()
{
    QuickPlaylistMenuModel &model = menu();
    QSignalSpy created(&model, &QuickPlaylistMenuModel::playlistCreated);
    // The picker does not exist until it is opened for the first time.
    QCOMPARE(model.seasonalPicker(), nullptr);
    model.openSeasonalPicker();
    QVERIFY(model.showSeasonalPicker());
    SeasonalPickerViewModel *first = model.seasonalPicker();
    QVERIFY(first);
    first->toggleDay(12, 24);
    first->toggleDay(12, 25);
    // Confirming hands the chosen days to the menu model, which treats them like any other
    // seasonal rule and creates the playlist.
    QVERIFY(first->confirm());
    m_fixture->settle();
    QCOMPARE(created.count(), 1);
    auto *playlist = created.at(0).at(0).value<Playlist *>();
    QCOMPARE(playlist->name(), u"24. Dez., 25. Dez."_s);
    QCOMPARE(identifiers(*playlist), (QStringList{u"xmas23"_s, u"xmas24"_s}));
    // Confirming does not close the picker by itself; whoever shows it has to ask for that.
    model.closeSeasonalPicker();
    QVERIFY(!model.showSeasonalPicker());

    model.openSeasonalPicker();
    SeasonalPickerViewModel *second = model.seasonalPicker();
    // The pointers are merely compared. The first picker is not used again once the picker has
    // been opened anew.
    QVERIFY(second != first);
    QVERIFY(second->selectedDays().isEmpty());
    QCOMPARE(second->ruleType(), SeasonalRuleType::fixedDays);
    // A cancelled picker hands over nothing.
    model.closeSeasonalPicker();
    // Still the one playlist from the first picker.
    QCOMPARE(created.count(), 1);
}

// "meanwhile" is what happens while the addition is under way, "kept" whether the playlist
// survives it, and "reports" how often addCompleted is received.
void QuickPlaylistMenuModelTest::bigAdditionsGoInSlices_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("reports");
    QTest::newRow("nothing") << u"nothing"_s << true << 1;
    // The work goes on without the model, but the model is what reports, so no signal comes
    // although everything is added.
    QTest::newRow("the menu closes: all added and saved") << u"menu closed"_s << true << 0;
    QTest::newRow("the same album again: each asset once") << u"again"_s << true << 2;
    QTest::newRow("the playlist is deleted") << u"deleted"_s << false << 0;
    // Here the playlist goes before the first slice, while the model still waits for the library.
    QTest::newRow("the playlist is deleted before the answer") << u"deleted at once"_s << false << 0;
}

void QuickPlaylistMenuModelTest::bigAdditionsGoInSlices()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, kept);
    QFETCH(int, reports);
    // Two slices and a part.
    const qsizetype size = QuickPlaylistService::entriesPerTurn * 2 + 88;
    QStringList members;
    for (qsizetype i = 0; i < size; ++i) {
        // Padded to four digits, as in gross-0007, so that the names sort in the same order as the
        // numbers.
        members << u"gross-%1"_s.arg(i, 4, 10, QLatin1Char('0'));
        m_fixture->library.addAsset(
            test::AssetBuilder(members.last()).created(test::localTime(2020, 1, 1, 0, 0).addSecs(i)));
    }
    // The collection is fetched from the library and passed directly, so this test needs no loaded
    // album tree.
    m_fixture->library.addAlbum(u"album:Gross"_s, u"Groß"_s, members);
    const PhotoCollection album = *m_fixture->library.fetchCollection(u"album:Gross"_s);
    Playlist *playlist = m_fixture->playlistWith(u"Ziel"_s, {});
    m_fixture->store.clock.setNow(later());
    QuickPlaylistMenuModel &model = menu(playlist);
    QSignalSpy completed(&model, &QuickPlaylistMenuModel::addCompleted);
    model.addAlbum(album);
    // The model is busy from the call on, before the library has answered.
    QVERIFY(model.busy());
    ModelContext &context = m_fixture->store.context();
    if (meanwhile == u"deleted at once") {
        context.remove(playlist);
    } else {
        // The first slice goes in with the library's answer; the next waits for the scheduler.
        QTRY_COMPARE(playlist->items().size(), QuickPlaylistService::entriesPerTurn);
        // Exactly one slice is in the playlist at this point, so each of these cases interrupts an
        // addition that has begun but is not finished.
        if (meanwhile == u"menu closed")
            m_menu.reset();
        else if (meanwhile == u"again")
            model.addAlbum(album);
        else if (meanwhile == u"deleted")
            context.remove(playlist);
    }
    m_fixture->settle();

    QCOMPARE(completed.count(), reports);
    // After the menu was closed, "model" refers to a destroyed object, so the member is checked
    // before the reference is used.
    if (m_menu)
        QVERIFY(!model.busy());
    if (!kept) {
        // Besides the items that went with the playlist, the slices still to come must not have
        // put new ones into the store.
        QVERIFY(context.fetch<MediaItem>().isEmpty());
        return;
    }
    // Holds for the repeated album as well: its second run finds the assets present, so none
    // appears twice.
    QCOMPARE(identifiers(*playlist), members);
    QCOMPARE(linkOf(*playlist), u"album"_s);
    QCOMPARE(playlist->updatedAt(), later());
    // The result is saved even when the menu was closed halfway.
    QVERIFY(!context.hasChanges());
    // The reports are summed up, so it does not matter how the work is divided between two runs of
    // the same album.
    int added = 0;
    int skipped = 0;
    for (const QList<QVariant> &report : std::as_const(completed)) {
        added += report.at(0).toInt();
        skipped += report.at(1).toInt();
    }
    QCOMPARE(added, reports == 0 ? 0 : int(size));
    // With the album added twice, one full pass is added and another full pass is skipped.
    QCOMPARE(skipped, reports == 2 ? int(size) : 0);
}

// As the class is declared in this .cpp with Q_OBJECT, its moc output has to be included here too.
QTEST_MAIN(QuickPlaylistMenuModelTest)
#include "tst_quickplaylistmenumodel.moc"
