// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/MediaAvailabilityStore.h"
#include "model/Playlist.h"
#include "model/PlaylistSettings.h"
#include "playlists/LibraryServices.h"
#include "playlists/editor/MediaItemListModel.h"
#include "playlists/editor/MediaItemOrdering.h"
#include "playlists/editor/MediaItemSelection.h"
#include "playlists/editor/MediaPickerViewModel.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QWindow>

#include <qcorotask.h>

#include <functional>
#include <memory>

namespace tavrino {

// The state and commands of one playlist's editor: the sorted item list, the selection, a
// one-shot scroll request, the "Sortieren" commands, the synchronisation, the additions of the
// quick-playlist menu, the start of a slideshow and the availability of the items. The view sets
// `services` and `playlist` once; the editor works from then on. It owns at most one player
// window: while that window is open, the start buttons only bring it to the front.
class PlaylistEditorViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tavrino::LibraryServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(tavrino::Playlist *playlist READ playlist WRITE setPlaylist NOTIFY playlistChanged)
    Q_PROPERTY(tavrino::MediaItemListModel *items READ items NOTIFY readyChanged)
    Q_PROPERTY(tavrino::MediaPickerViewModel *picker READ picker NOTIFY readyChanged)
    Q_PROPERTY(tavrino::MediaAvailabilityStore *availabilityStore READ availabilityStore NOTIFY readyChanged)
    // The playlist's settings, made with the defaults when it has none.
    Q_PROPERTY(tavrino::PlaylistSettings *settings READ settings NOTIFY readyChanged)
    Q_PROPERTY(bool hasItems READ hasItems NOTIFY itemsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY linkChanged)
    Q_PROPERTY(bool canSync READ canSync NOTIFY linkChanged)
    Q_PROPERTY(bool canApplyAlbumOrder READ canApplyAlbumOrder NOTIFY linkChanged)
    // The id without braces of the item that stands for the selection (the one last clicked while
    // it is selected, else the topmost selected); empty for none. It may name an item that is gone.
    // Writing it selects that item alone.
    Q_PROPERTY(QString selectedItemId READ selectedItemIdText WRITE selectItem NOTIFY selectionChanged)
    // That item's row, -1 when no row shows it.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY selectionChanged)
    // A pending request to centre a row; the view clears it once it has scrolled.
    Q_PROPERTY(QString scrollToItemId READ scrollToItemIdText NOTIFY scrollRequestChanged)
    Q_PROPERTY(int scrollTargetRow READ scrollTargetRow NOTIFY scrollRequestChanged)
    // The player window this editor opened, until it closes; the view hands it over once it is open.
    Q_PROPERTY(QWindow *playerWindow READ playerWindow WRITE setPlayerWindow NOTIFY playerWindowChanged)

public:
    // The menu's values, for QML.
    enum SortMode { OldestFirst, NewestFirst, VideosLast, VideosFirst };
    Q_ENUM(SortMode)
    enum RemovalMode { RemoveVideos, RemovePhotos, RemoveAll };
    Q_ENUM(RemovalMode)

    explicit PlaylistEditorViewModel(QObject *parent = nullptr);
    ~PlaylistEditorViewModel() override;

    LibraryServices *services() const { return m_services; }
    void setServices(LibraryServices *services);
    Playlist *playlist() const { return m_playlist; }
    void setPlaylist(Playlist *playlist);
    bool isReady() const { return bool(m_items); }

    MediaItemListModel *items() const { return m_items.get(); }
    MediaPickerViewModel *picker() const { return m_picker.get(); }
    MediaAvailabilityStore *availabilityStore() const { return m_availability.get(); }

    PlaylistSettings *settings() const;
    bool hasItems() const;
    QString subtitle() const;
    bool canSync() const;
    bool canApplyAlbumOrder() const;

    [[nodiscard]] QUuid selectedItemId() const;
    QString selectedItemIdText() const;
    void selectItem(const QString &itemId);
    void setSelectedItemId(const QUuid &itemId);
    int selectedRow() const;
    // The selected rows, ascending.
    [[nodiscard]] QList<int> selectedRows() const;
    int selectionCount() const { return int(selectedRows().size()); }
    Q_INVOKABLE void selectRow(int row);
    // A click on a row with the keyboard modifiers of the event (Qt::KeyboardModifiers).
    Q_INVOKABLE void clickRow(int row, int modifiers);
    // A plain press on a row of the selection leaves the selection for a drag of all its rows;
    // the release without a drag then selects the row alone.
    Q_INVOKABLE void pressRow(int row, int modifiers);
    Q_INVOKABLE void releaseRow(int row, int modifiers);
    // The arrow keys, with Shift extending the selection.
    Q_INVOKABLE void stepSelection(int step, bool extend);
    Q_INVOKABLE void selectAll();
    QUuid scrollToItemId() const { return m_scrollToItemId; }
    QString scrollToItemIdText() const;
    int scrollTargetRow() const;
    Q_INVOKABLE void clearScrollRequest();

    // The list's own edits; rows index the list as shown.
    Q_INVOKABLE void deleteItems(const QList<int> &rows);
    Q_INVOKABLE void moveItems(const QList<int> &sourceRows, int destination);
    // A drop of the row dragged from `row`: with the rest of the selection when it is selected.
    Q_INVOKABLE void dropRows(int row, int destination);
    // Alt+Up/Down: every selected row one place up (-1) or down (+1), past the unselected row
    // beside it; false when the selection cannot move.
    Q_INVOKABLE bool moveSelection(int step);
    Q_INVOKABLE void deleteSelection();

    Q_INVOKABLE void reorderItems(tavrino::PlaylistEditorViewModel::SortMode mode);
    Q_INVOKABLE void removeItems(tavrino::PlaylistEditorViewModel::RemovalMode mode);
    void reorderItems(MediaSortMode mode);
    void removeItems(MediaRemovalMode mode);
    void renumberItems();
    QCoro::Task<> syncWithSource();
    QCoro::Task<> applyPhotosOrder();
    // The toolbar's and the menu's entries: each press runs in a task of its own.
    Q_INVOKABLE void startSync();
    Q_INVOKABLE void startApplyPhotosOrder();

    // lastItemId is the id of the last item added, as a QUuid or its text; anything else is none.
    Q_INVOKABLE void handleAddCompleted(int added, int skipped, const QVariant &lastItemId);
    void handleSlideshowDidStop(const QUuid &lastMediaItemId);
    Q_INVOKABLE void handleSlideshowDidStop(const QVariant &lastMediaItemId);

    // "Abspielen" and "Ab hier": while this editor's player window is open they bring it to the
    // front and change nothing; otherwise they ask the view for a new one.
    Q_INVOKABLE void startPlayback();
    Q_INVOKABLE void startPlaybackFromSelection();
    QWindow *playerWindow() const { return m_playerWindow; }
    void setPlayerWindow(QWindow *window);

    // The identifiers of the sorted items joined by "|": the availability is checked again
    // whenever it changes.
    [[nodiscard]] QString itemIdentifiersKey() const;

signals:
    void servicesChanged();
    void playlistChanged();
    void readyChanged();
    void itemsChanged();
    void linkChanged();
    void selectionChanged();
    void scrollRequestChanged();
    void playerWindowChanged();
    // The view opens or brings forward the player window.
    void playRequested(int startAt, bool skipTitleFrame);

private:
    void setUp();
    void setScrollToItemId(const QUuid &itemId);
    [[nodiscard]] QList<QUuid> rowIds() const;
    void changeSelection(const std::function<void(MediaItemSelection &)> &change);
    void postMessage(const QString &message);
    void stampAndSave();
    // Takes the items out of the playlist and the store; their ids.
    QSet<QUuid> takeOut(const QList<MediaItem *> &doomed);
    void itemsDidChange();
    [[nodiscard]] QStringList sortedIdentifiers() const;
    QCoro::Task<> refreshAvailability(QStringList identifiers);
    [[nodiscard]] bool bringPlayerWindowToFront();

    QPointer<LibraryServices> m_services;
    QPointer<Playlist> m_playlist;
    std::unique_ptr<MediaItemListModel> m_items;
    std::unique_ptr<MediaPickerViewModel> m_picker;
    std::unique_ptr<MediaAvailabilityStore> m_availability;
    MediaItemSelection m_selection;
    QUuid m_scrollToItemId;
    QString m_itemIdentifiersKey;
    qsizetype m_identifierCount = 0;
    quint64 m_availabilityGeneration = 0;
    QPointer<QWindow> m_playerWindow;
    QMetaObject::Connection m_playerWindowHidden;
};

} // namespace tavrino
