// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/menus/QuickPlaylistMenuModel.h"

#include "library/AddCounts.h"
#include "library/QuickPlaylistService.h"
#include "library/SeasonalPickerService.h"
#include "model/MediaItem.h"
#include "model/Playlist.h"
#include "platform/store/ModelContext.h"
#include "platform/system/Clock.h"
#include "playlists/LibraryServices.h"
#include "playlists/menus/SeasonalPickerViewModel.h"

#include <tuple>
#include <utility>

namespace tavrino {

// Turns menu choices (a date range, an album, a seasonal rule) into playlist items. Each choice
// packs a library query and a Destination, and a coroutine runs the query on the worker and passes
// the entries to addInTurns, which fills the playlist, links it and reports. A RunningEntry lives
// in each such coroutine and keeps the count behind busy. The menu, the services and the playlist
// can go during any wait, so they are held in QPointers and checked again after it.
class QuickPlaylistMenuModel::RunningEntry
{
public:
    explicit RunningEntry(QuickPlaylistMenuModel &menu) : m_menu(&menu)
    {
        menu.setRunningEntries(menu.m_runningEntries + 1);
    }
    ~RunningEntry()
    {
        // The coroutine that holds this entry can outlast the menu.
        if (m_menu)
            m_menu->setRunningEntries(m_menu->m_runningEntries - 1);
    }
    // A copy would count down a second time for one count up.
    RunningEntry(const RunningEntry &) = delete;
    RunningEntry &operator=(const RunningEntry &) = delete;

private:
    QPointer<QuickPlaylistMenuModel> m_menu;
};

QuickPlaylistMenuModel::QuickPlaylistMenuModel(QObject *parent) : QObject(parent) {}

QuickPlaylistMenuModel::~QuickPlaylistMenuModel() = default;

void QuickPlaylistMenuModel::setServices(LibraryServices *services)
{
    if (services == m_services)
        return;
    // The handlers below hold a reference to their browser, so the old one is cut off before the
    // services change.
    if (m_services)
        disconnect(&m_services->albumBrowser(), nullptr, this, nullptr);
    m_services = services;
    if (m_services) {
        AlbumBrowserService &browser = m_services->albumBrowser();
        connect(&browser, &AlbumBrowserService::isLoadingChanged, this, &QuickPlaylistMenuModel::albumsLoadingChanged);
        connect(&browser, &AlbumBrowserService::albumTreeChanged, this,
                [this, &browser] { m_albumTree.setNodes(browser.albumTree()); });
        connect(&browser, &AlbumBrowserService::smartAlbumsChanged, this,
                [this, &browser] { m_smartAlbums.setAlbums(browser.smartAlbums()); });
    }
    // The signals above tell of later changes only; what the browser has already loaded is copied
    // here.
    refreshAlbums();
    emit servicesChanged();
    // albumsLoading is read from the services, so it can change with them.
    emit albumsLoadingChanged();
}

void QuickPlaylistMenuModel::setExistingPlaylist(Playlist *playlist)
{
    if (playlist == m_existingPlaylist)
        return;
    // Entries already running keep the playlist they started with, as their Destination holds its
    // own pointer.
    m_existingPlaylist = playlist;
    emit existingPlaylistChanged();
}

void QuickPlaylistMenuModel::setFilters(const QuickPlaylistFilters &filters)
{
    if (filters == m_filters)
        return;
    // The three filter properties share one signal and are compared as a whole, so setting a value
    // it already has emits nothing.
    m_filters = filters;
    emit filtersChanged();
}

void QuickPlaylistMenuModel::setIncludePhotos(bool include)
{
    setFilters({include, m_filters.includeVideos, m_filters.onlyFavorites});
}

void QuickPlaylistMenuModel::setIncludeVideos(bool include)
{
    setFilters({m_filters.includePhotos, include, m_filters.onlyFavorites});
}

void QuickPlaylistMenuModel::setOnlyFavorites(bool only)
{
    setFilters({m_filters.includePhotos, m_filters.includeVideos, only});
}

bool QuickPlaylistMenuModel::albumsLoading() const
{
    return m_services && m_services->albumBrowser().isLoading();
}

void QuickPlaylistMenuModel::refreshAlbums()
{
    if (!m_services) {
        m_albumTree.setNodes({});
        m_smartAlbums.setNodes({});
        return;
    }
    const AlbumBrowserService &browser = m_services->albumBrowser();
    m_albumTree.setNodes(browser.albumTree());
    m_smartAlbums.setAlbums(browser.smartAlbums());
}

void QuickPlaylistMenuModel::loadAlbums()
{
    if (m_services)
        QCoro::connect(m_services->albumBrowser().loadAlbums(false), this, [] {});
}

QuickPlaylistService QuickPlaylistMenuModel::quickService() const
{
    // Precondition: the services are set. Callers check this first, as the pointer is dereferenced
    // here.
    return QuickPlaylistService(m_services->library(), m_services->clock());
}

void QuickPlaylistMenuModel::addDateRange(DateRangePreset preset)
{
    if (!m_services)
        return;
    const QuickPlaylistService quick = quickService();
    switch (preset) {
    case Today:
        addDateRange(quick.todayInterval());
        break;
    case Yesterday:
        addDateRange(quick.yesterdayInterval());
        break;
    case LastSevenDays:
        addDateRange(quick.lastSevenDaysInterval());
        break;
    case LastThirtyDays:
        addDateRange(quick.lastThirtyDaysInterval());
        break;
    }
}

void QuickPlaylistMenuModel::addDateRange(const DateRange &interval)
{
    if (!m_services)
        return;
    const QuickPlaylistService quick = quickService();
    // The query runs on the worker, so it gets copies; a filter changed meanwhile counts for the
    // next entry only.
    const QuickPlaylistFilters filters = m_filters;
    // The coroutine runs on by itself once its task is dropped, so the menu call returns without
    // waiting for the result.
    std::ignore = fetchAndAdd(
        [quick, interval, filters] { return AssetEntry::fromAssets(quick.fetchAssetsInInterval(interval, filters)); },
        destination(quick.playlistNameForInterval(interval)));
}

// The parameters are taken by value because they must live in the coroutine across its waits,
// after the caller has returned.
QCoro::Task<> QuickPlaylistMenuModel::fetchAndAdd(std::function<QList<AssetEntry>()> query, Destination target)
{
    const RunningEntry running(*this);
    QPointer<QuickPlaylistMenuModel> self(this);
    QList<AssetEntry> entries = co_await m_worker.run(query);
    // If the menu went during the query, nothing is added.
    if (self)
        co_await addInTurns(std::move(entries), target);
}

void QuickPlaylistMenuModel::addAlbum(const QString &albumId)
{
    if (!m_services)
        return;
    const AlbumBrowserService &browser = m_services->albumBrowser();
    // The tree's albums come before the smart albums, and the first match by identifier wins.
    QList<AlbumInfo> albums = AlbumBrowserService::flattenAlbums(browser.albumTree());
    albums += browser.smartAlbums();
    for (const AlbumInfo &album : std::as_const(albums)) {
        if (album.id == albumId) {
            addAlbum(album.collection);
            return;
        }
    }
}

void QuickPlaylistMenuModel::addAlbum(const PhotoCollection &album)
{
    if (!m_services)
        return;
    const QuickPlaylistService quick = quickService();
    const QuickPlaylistFilters filters = m_filters;
    std::ignore = fetchAndAdd(
        [quick, album, filters] { return AssetEntry::fromAssets(quick.fetchAlbumAssets(album, filters)); },
        destination(QuickPlaylistService::albumTitle(album),
                    [album](Playlist &playlist) { QuickPlaylistService::linkAlbum(album, playlist); }));
}

void QuickPlaylistMenuModel::openSeasonalPicker()
{
    // Deleted later rather than at once, since this call may come from a handler of the old
    // picker.
    if (m_seasonalPicker)
        m_seasonalPicker->deleteLater();
    m_seasonalPicker = new SeasonalPickerViewModel(this);
    connect(m_seasonalPicker, &SeasonalPickerViewModel::ruleSelected, this,
            &QuickPlaylistMenuModel::handleSeasonalRule);
    // Announced before the picker is shown, so the view finds the new one when it opens.
    emit seasonalPickerChanged();
    if (!m_showSeasonalPicker) {
        m_showSeasonalPicker = true;
        emit showSeasonalPickerChanged();
    }
}

void QuickPlaylistMenuModel::closeSeasonalPicker()
{
    if (!m_showSeasonalPicker)
        return;
    m_showSeasonalPicker = false;
    emit showSeasonalPickerChanged();
}

void QuickPlaylistMenuModel::handleSeasonalRule(const SeasonalRule &rule)
{
    if (!m_services)
        return;
    if (!m_existingPlaylist) {
        createSeasonalPlaylist(rule);
        return;
    }
    // A playlist already linked to an album or a rule would have that link replaced, so the rule
    // is parked and the question raised. One without a link takes the rule directly.
    if (m_existingPlaylist->referencedAlbumLocalIdentifier() || m_existingPlaylist->seasonalRuleJSON()) {
        m_pendingSeasonalRule = rule;
        setShowReplaceRuleConfirmation(true);
        return;
    }
    applySeasonalRule(rule, *m_existingPlaylist);
}

void QuickPlaylistMenuModel::confirmReplaceRule()
{
    setShowReplaceRuleConfirmation(false);
    if (!m_pendingSeasonalRule || !m_services)
        return;
    // Emptying the pending rule as it is taken makes a second confirmation do nothing.
    const SeasonalRule rule = *std::exchange(m_pendingSeasonalRule, std::nullopt);
    // The playlist may have gone while the question was open; the rule then creates a new one.
    if (m_existingPlaylist)
        applySeasonalRule(rule, *m_existingPlaylist);
    else
        createSeasonalPlaylist(rule);
}

void QuickPlaylistMenuModel::cancelReplaceRule()
{
    setShowReplaceRuleConfirmation(false);
    m_pendingSeasonalRule.reset();
}

void QuickPlaylistMenuModel::setShowReplaceRuleConfirmation(bool show)
{
    if (show == m_showReplaceRuleConfirmation)
        return;
    m_showReplaceRuleConfirmation = show;
    emit showReplaceRuleConfirmationChanged();
}

void QuickPlaylistMenuModel::clearEmptyHolidayHint()
{
    if (m_emptyHolidayHint.isEmpty())
        return;
    m_emptyHolidayHint.clear();
    emit emptyHolidayHintChanged();
}

void QuickPlaylistMenuModel::createSeasonalPlaylist(const SeasonalRule &rule)
{
    std::ignore = addSeasonalRuleInTurns(rule, destination(rule.displayName, [rule](Playlist &playlist) {
                                             QuickPlaylistService::storeSeasonalRule(rule, playlist);
                                         }));
}

void QuickPlaylistMenuModel::applySeasonalRule(const SeasonalRule &rule, Playlist &playlist)
{
    if (!m_services)
        return;
    // The target is the playlist passed in, which need not be the menu's existing one.
    std::ignore = addSeasonalRuleInTurns(rule, {true, &playlist, rule.displayName, [rule](Playlist &target) {
                                                    QuickPlaylistService::storeSeasonalRule(rule, target);
                                                }});
}

// Precondition: the services are set. The clock and the filters are read here, before the wait, so
// the whole query works with one moment and one set of filters.
QCoro::Task<> QuickPlaylistMenuModel::addSeasonalRuleInTurns(SeasonalRule rule, Destination target)
{
    const RunningEntry running(*this);
    QPointer<QuickPlaylistMenuModel> self(this);
    const SeasonalPickerService seasonal(m_services->library(), m_services->clock());
    const QDateTime now = m_services->clock().now();
    const QuickPlaylistFilters filters = m_filters;
    const auto query = [seasonal, rule, filters, now] {
        const SeasonalPickerService::RuleMatch match = seasonal.matchRule(rule, filters, now);
        return std::pair(
            match.entries,
            seasonal.holidaysWithoutPhotos(rule.type, rule.holidayKeys, match.years.from, match.years.to, filters));
    };
    std::pair<QList<AssetEntry>, QStringList> found = co_await m_worker.run(query);
    if (!self)
        co_return;
    const bool added = co_await addInTurns(std::move(found.first), std::move(target));
    // The hint follows the report of the addition and is left out when the addition stopped early.
    if (added && self)
        showNoMatchHint(found.second);
}

QuickPlaylistMenuModel::Destination QuickPlaylistMenuModel::destination(const QString &name,
                                                                        std::function<void(Playlist &)> link) const
{
    // The flag is stored beside the pointer because the pointer turns null when the playlist is
    // destroyed. With the flag still true, addInTurns stops instead of taking the entry for one
    // that creates a playlist.
    return {bool(m_existingPlaylist), m_existingPlaylist, name, std::move(link)};
}

QCoro::Task<bool> QuickPlaylistMenuModel::addInTurns(QList<AssetEntry> entries, Destination target)
{
    QPointer<QuickPlaylistMenuModel> self(this);
    QPointer<LibraryServices> services = m_services;
    const bool adding = target.adding;
    // A playlist can be marked deleted while its object still exists, so both are checked.
    if (!services || (adding && (!target.existing || target.existing->isDeleted())))
        co_return false;
    // A new playlist starts empty and is filled by the same slices as an existing one.
    QPointer<Playlist> playlist = adding
        ? target.existing.data()
        : quickService().createPlaylistFromEntries(target.name, {}, services->context());
    const QPointer<ModelContext> context(&services->context());
    const std::optional<AddCounts> counts = co_await QuickPlaylistService::addEntriesInTurns(
        std::move(entries), playlist, context, services->scheduler());
    // No counts means the addition did not finish: no link, no time stamp and no report.
    if (!counts || !services)
        co_return false;
    if (target.link)
        target.link(*playlist);
    playlist->setUpdatedAt(services->clock().now());
    // Written on the store's writer; a failed save is dropped without a message: the changes stay
    // in the context, whose automatic saving writes them later.
    if (adding)
        std::ignore = services->context().saveInBackground();
    // Checked only now, so the link, the stamp and the save happen even when the menu went during
    // the addition; just the report needs the menu.
    if (!self)
        co_return false;
    if (adding)
        reportAddition(*playlist, *counts);
    else
        emit playlistCreated(playlist);
    co_return true;
}

void QuickPlaylistMenuModel::setRunningEntries(int count)
{
    // Only the step between none and some is announced: with two overlapping entries the count
    // goes 0, 1, 2, 1, 0 and busyChanged is emitted twice, at the first and the last step.
    const bool wasBusy = busy();
    m_runningEntries = count;
    if (busy() != wasBusy)
        emit busyChanged();
}

void QuickPlaylistMenuModel::reportAddition(const Playlist &playlist, const AddCounts &counts)
{
    const QList<MediaItem *> items = playlist.items();
    // Read from the playlist, not from the addition: when every entry was skipped, the id still
    // names the last item present.
    const QVariant lastItemId = items.isEmpty() ? QVariant() : QVariant(items.constLast()->id());
    emit addCompleted(counts.added, counts.skipped, lastItemId);
}

void QuickPlaylistMenuModel::showNoMatchHint(const QStringList &holidaysWithoutPhotos)
{
    const std::optional<QString> hint = SeasonalPickerService::missingPhotosMessage(holidaysWithoutPhotos);
    // Without a message an earlier hint stays as it is. The same text is not announced again until
    // clearEmptyHolidayHint has emptied it.
    if (!hint || *hint == m_emptyHolidayHint)
        return;
    m_emptyHolidayHint = *hint;
    emit emptyHolidayHintChanged();
}

} // namespace tavrino
