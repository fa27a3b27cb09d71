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

#include <qcorotask.h>

#include <tuple>
#include <utility>

namespace tavrino {

QuickPlaylistMenuModel::QuickPlaylistMenuModel(QObject *parent) : QObject(parent) {}

QuickPlaylistMenuModel::~QuickPlaylistMenuModel() = default;

void QuickPlaylistMenuModel::setServices(LibraryServices *services)
{
    if (services == m_services)
        return;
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
    refreshAlbums();
    emit servicesChanged();
    emit albumsLoadingChanged();
}

void QuickPlaylistMenuModel::setExistingPlaylist(Playlist *playlist)
{
    if (playlist == m_existingPlaylist)
        return;
    m_existingPlaylist = playlist;
    emit existingPlaylistChanged();
}

void QuickPlaylistMenuModel::setFilters(const QuickPlaylistFilters &filters)
{
    if (filters == m_filters)
        return;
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
    ModelContext &context = m_services->context();
    if (m_existingPlaylist) {
        const QList<PhotoAsset> assets = quick.fetchAssetsInInterval(interval, m_filters);
        const AddCounts counts = quick.addAssetsToPlaylist(assets, *m_existingPlaylist, context);
        finishAddition(*m_existingPlaylist, counts);
        return;
    }
    const QString name = quick.playlistNameForInterval(interval);
    const QList<PhotoAsset> assets = quick.fetchAssetsInInterval(interval, m_filters);
    emit playlistCreated(quick.createPlaylistFromAssets(name, assets, context));
}

void QuickPlaylistMenuModel::addAlbum(const QString &albumId)
{
    if (!m_services)
        return;
    const AlbumBrowserService &browser = m_services->albumBrowser();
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
    ModelContext &context = m_services->context();
    if (m_existingPlaylist) {
        const AddCounts counts = quick.addAlbumToPlaylist(album, m_filters, *m_existingPlaylist, context);
        reportAddition(*m_existingPlaylist, counts);
        return;
    }
    emit playlistCreated(quick.createPlaylistFromAlbum(album, m_filters, context));
}

void QuickPlaylistMenuModel::openSeasonalPicker()
{
    if (m_seasonalPicker)
        m_seasonalPicker->deleteLater();
    m_seasonalPicker = new SeasonalPickerViewModel(this);
    connect(m_seasonalPicker, &SeasonalPickerViewModel::ruleSelected, this,
            &QuickPlaylistMenuModel::handleSeasonalRule);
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
    const SeasonalRule rule = *std::exchange(m_pendingSeasonalRule, std::nullopt);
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
    emit playlistCreated(quickService().createSeasonalPlaylist(rule, m_filters, m_services->context()));
    showNoMatchHint(rule);
}

void QuickPlaylistMenuModel::applySeasonalRule(const SeasonalRule &rule, Playlist &playlist)
{
    if (!m_services)
        return;
    const SeasonalPickerService seasonal(m_services->library(), m_services->clock());
    const SeasonalPickerService::YearRange years = seasonal.yearRange();
    const QList<QDateTime> days = seasonal.dayStartsForRule(rule.type, rule.fixedDays, rule.holidayKeys, years.from,
                                                            years.to);
    const QList<AssetEntry> entries = seasonal.fetchEntriesForDays(days, m_filters);
    const QuickPlaylistService quick = quickService();
    const AddCounts counts = quick.addEntriesToPlaylist(entries, playlist, m_services->context());
    QuickPlaylistService::storeSeasonalRule(rule, playlist);
    finishAddition(playlist, counts);
    showNoMatchHint(rule);
}

void QuickPlaylistMenuModel::finishAddition(Playlist &playlist, const AddCounts &counts)
{
    playlist.setUpdatedAt(m_services->clock().now());
    std::ignore = m_services->context().save();
    reportAddition(playlist, counts);
}

void QuickPlaylistMenuModel::reportAddition(const Playlist &playlist, const AddCounts &counts)
{
    const QList<MediaItem *> items = playlist.items();
    const QVariant lastItemId = items.isEmpty() ? QVariant() : QVariant(items.constLast()->id());
    emit addCompleted(counts.added, counts.skipped, lastItemId);
}

void QuickPlaylistMenuModel::showNoMatchHint(const SeasonalRule &rule)
{
    const SeasonalPickerService seasonal(m_services->library(), m_services->clock());
    const SeasonalPickerService::YearRange years = seasonal.yearRange();
    const QStringList names = seasonal.holidaysWithoutPhotos(rule.type, rule.holidayKeys, years.from, years.to,
                                                             m_filters);
    const std::optional<QString> hint = SeasonalPickerService::missingPhotosMessage(names);
    if (!hint || *hint == m_emptyHolidayHint)
        return;
    m_emptyHolidayHint = *hint;
    emit emptyHolidayHintChanged();
}

} // namespace tavrino
