// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AssetEntry.h"
#include "library/LibraryWorker.h"
#include "library/QuickPlaylistFilters.h"
#include "model/Playlist.h"
#include "model/SeasonalRule.h"
#include "platform/photos/AssetFilter.h"
#include "platform/photos/PhotoCollection.h"
#include "playlists/LibraryServices.h"
#include "playlists/menus/AlbumMenuModel.h"
#include "playlists/menus/SeasonalPickerViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tavrino {

class QuickPlaylistService;
struct AddCounts;

// The quick-playlist menu of one host: its filters, its album entries and the seasonal flow with
// the picker, the replace-link question and the no-match hint. Without an existing playlist every
// entry creates a playlist (playlistCreated); with one, every entry adds to it (addCompleted).
// An entry asks the library on a worker thread and adds its items a slice per turn of the event
// loop; the report follows once all are in. An entry whose playlist is deleted meanwhile stops
// and reports nothing; one whose menu goes still adds everything and saves.
class QuickPlaylistMenuModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tavrino::LibraryServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(tavrino::Playlist *existingPlaylist READ existingPlaylist WRITE setExistingPlaylist NOTIFY
                   existingPlaylistChanged)
    Q_PROPERTY(bool includePhotos READ includePhotos WRITE setIncludePhotos NOTIFY filtersChanged)
    Q_PROPERTY(bool includeVideos READ includeVideos WRITE setIncludeVideos NOTIFY filtersChanged)
    Q_PROPERTY(bool onlyFavorites READ onlyFavorites WRITE setOnlyFavorites NOTIFY filtersChanged)
    Q_PROPERTY(bool albumsLoading READ albumsLoading NOTIFY albumsLoadingChanged)
    Q_PROPERTY(tavrino::AlbumMenuModel *albumTree READ albumTree CONSTANT)
    Q_PROPERTY(tavrino::AlbumMenuModel *smartAlbums READ smartAlbums CONSTANT)
    Q_PROPERTY(bool showSeasonalPicker READ showSeasonalPicker NOTIFY showSeasonalPickerChanged)
    // A fresh picker for every opening; null before the first.
    Q_PROPERTY(tavrino::SeasonalPickerViewModel *seasonalPicker READ seasonalPicker NOTIFY seasonalPickerChanged)
    Q_PROPERTY(
        bool showReplaceRuleConfirmation READ showReplaceRuleConfirmation NOTIFY showReplaceRuleConfirmationChanged)
    // The "Keine Treffer" text; the alert shows while it is not empty.
    Q_PROPERTY(QString emptyHolidayHint READ emptyHolidayHint NOTIFY emptyHolidayHintChanged)
    // Whether an entry is still fetching or adding.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum DateRangePreset { Today, Yesterday, LastSevenDays, LastThirtyDays };
    Q_ENUM(DateRangePreset)

    explicit QuickPlaylistMenuModel(QObject *parent = nullptr);
    ~QuickPlaylistMenuModel() override;

    [[nodiscard]] LibraryServices *services() const { return m_services; }
    void setServices(LibraryServices *services);
    [[nodiscard]] Playlist *existingPlaylist() const { return m_existingPlaylist; }
    void setExistingPlaylist(Playlist *playlist);
    [[nodiscard]] const QuickPlaylistFilters &filters() const { return m_filters; }
    [[nodiscard]] bool includePhotos() const { return m_filters.includePhotos; }
    void setIncludePhotos(bool include);
    [[nodiscard]] bool includeVideos() const { return m_filters.includeVideos; }
    void setIncludeVideos(bool include);
    [[nodiscard]] bool onlyFavorites() const { return m_filters.onlyFavorites; }
    void setOnlyFavorites(bool only);
    [[nodiscard]] bool albumsLoading() const;
    [[nodiscard]] AlbumMenuModel *albumTree() { return &m_albumTree; }
    [[nodiscard]] AlbumMenuModel *smartAlbums() { return &m_smartAlbums; }
    [[nodiscard]] bool showSeasonalPicker() const { return m_showSeasonalPicker; }
    [[nodiscard]] SeasonalPickerViewModel *seasonalPicker() const { return m_seasonalPicker; }
    [[nodiscard]] bool showReplaceRuleConfirmation() const { return m_showReplaceRuleConfirmation; }
    [[nodiscard]] const std::optional<SeasonalRule> &pendingSeasonalRule() const { return m_pendingSeasonalRule; }
    [[nodiscard]] const QString &emptyHolidayHint() const { return m_emptyHolidayHint; }
    [[nodiscard]] bool busy() const { return m_runningEntries > 0; }

    // Starts loading the album tree unless it is loaded or loading.
    Q_INVOKABLE void loadAlbums();
    // The range is taken from the current time.
    Q_INVOKABLE void addDateRange(tavrino::QuickPlaylistMenuModel::DateRangePreset preset);
    void addDateRange(const DateRange &interval);
    // An album or smart album of the loaded tree by its identifier; an unknown one does nothing.
    Q_INVOKABLE void addAlbum(const QString &albumId);
    void addAlbum(const PhotoCollection &album);
    Q_INVOKABLE void openSeasonalPicker();
    Q_INVOKABLE void closeSeasonalPicker();
    // A rule for a linked playlist waits for confirmReplaceRule or cancelReplaceRule.
    void handleSeasonalRule(const SeasonalRule &rule);
    Q_INVOKABLE void confirmReplaceRule();
    Q_INVOKABLE void cancelReplaceRule();
    Q_INVOKABLE void clearEmptyHolidayHint();
    void applySeasonalRule(const SeasonalRule &rule, Playlist &playlist);

signals:
    void servicesChanged();
    void existingPlaylistChanged();
    void filtersChanged();
    void albumsLoadingChanged();
    void showSeasonalPickerChanged();
    void seasonalPickerChanged();
    void showReplaceRuleConfirmationChanged();
    void emptyHolidayHintChanged();
    void busyChanged();
    void playlistCreated(tavrino::Playlist *playlist);
    // lastItemId: the id of the playlist's last stored item, invalid when it has none.
    void addCompleted(int added, int skipped, const QVariant &lastItemId);

private:
    class RunningEntry;
    // Where an entry's items go: the existing playlist when `adding`, else a new one of that name;
    // `link` records the album or rule once the items are in.
    struct Destination
    {
        bool adding = false;
        QPointer<Playlist> existing;
        QString name;
        std::function<void(Playlist &)> link;
    };

    [[nodiscard]] QuickPlaylistService quickService() const;
    void setFilters(const QuickPlaylistFilters &filters);
    void setShowReplaceRuleConfirmation(bool show);
    void setRunningEntries(int count);
    void createSeasonalPlaylist(const SeasonalRule &rule);
    [[nodiscard]] Destination destination(const QString &name, std::function<void(Playlist &)> link = {}) const;
    // Runs the query on the worker, then adds what it found.
    QCoro::Task<> fetchAndAdd(std::function<QList<AssetEntry>()> query, Destination target);
    QCoro::Task<> addSeasonalRuleInTurns(SeasonalRule rule, Destination destination);
    // Adds the entries to the destination, stamps, saves an existing playlist (a failure stays for
    // the autosave) and reports. False when the playlist or the menu went away meanwhile.
    QCoro::Task<bool> addInTurns(QList<AssetEntry> entries, Destination destination);
    void reportAddition(const Playlist &playlist, const AddCounts &counts);
    void showNoMatchHint(const QStringList &holidaysWithoutPhotos);
    void refreshAlbums();

    QPointer<LibraryServices> m_services;
    QPointer<Playlist> m_existingPlaylist;
    QuickPlaylistFilters m_filters{true, true, false};
    AlbumMenuModel m_albumTree;
    AlbumMenuModel m_smartAlbums;
    bool m_showSeasonalPicker = false;
    QPointer<SeasonalPickerViewModel> m_seasonalPicker;
    bool m_showReplaceRuleConfirmation = false;
    std::optional<SeasonalRule> m_pendingSeasonalRule;
    QString m_emptyHolidayHint;
    int m_runningEntries = 0;
    LibraryWorker m_worker;
};

} // namespace tavrino
