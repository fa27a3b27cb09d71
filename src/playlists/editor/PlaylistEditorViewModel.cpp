// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/editor/PlaylistEditorViewModel.h"

#include "library/QuickPlaylistFilters.h"
#include "loading/MediaAvailabilityService.h"
#include "model/MediaItem.h"
#include "model/MediaItemMetadata.h"
#include "platform/store/ModelContext.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// Turns rows, clicks and menu choices into changes of the selection and of the playlist's items.
// Work begins in setUp, once both the services and the playlist are set. An edit changes or
// renumbers the items, adjusts the selection where needed and ends in stampAndSave, which saves
// and refreshes the rows. The list model's rowsRefreshed signal leads to itemsDidChange, which
// notifies the view and renews the availability check when the identifiers differ. The sync
// coroutines await a service and check that the editor still exists before they touch its members.
std::optional<QUuid> uuidOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QUuid>())
        return value.toUuid();
    if (value.metaType() == QMetaType::fromType<QString>()) {
        const QUuid id = QUuid::fromString(value.toString());
        if (!id.isNull())
            return id;
    }
    return std::nullopt;
}

// Shift wins over Ctrl, as in the system's own lists.
MediaItemSelection::Click clickKind(int modifiers)
{
    if (modifiers & Qt::ShiftModifier)
        return MediaItemSelection::Click::range;
    if (modifiers & Qt::ControlModifier)
        return MediaItemSelection::Click::toggle;
    return MediaItemSelection::Click::only;
}

QString textOf(const QUuid &id)
{
    // QUuid would print a null id as a row of zeros; an empty text stands for "no item" instead.
    return id.isNull() ? QString() : id.toString(QUuid::WithoutBraces);
}

} // namespace

PlaylistEditorViewModel::PlaylistEditorViewModel(QObject *parent) : QObject(parent) {}

PlaylistEditorViewModel::~PlaylistEditorViewModel() = default;

// Only the first non-null services are taken; later calls do nothing. setUp is tried here and in
// setPlaylist, so the two may be set in either order.
void PlaylistEditorViewModel::setServices(LibraryServices *services)
{
    if (m_services || !services)
        return;
    m_services = services;
    emit servicesChanged();
    setUp();
}

void PlaylistEditorViewModel::setPlaylist(Playlist *playlist)
{
    if (m_playlist || !playlist)
        return;
    m_playlist = playlist;
    emit playlistChanged();
    setUp();
}

void PlaylistEditorViewModel::setUp()
{
    if (!m_services || !m_playlist || isReady())
        return;
    m_picker = std::make_unique<MediaPickerViewModel>(m_services->scheduler());
    m_availability = std::make_unique<MediaAvailabilityStore>(
        m_services->library(),
        std::make_shared<MediaAvailabilityService>(m_services->library(),
                                                   MediaAvailabilityService::Strategy::automatic));
    m_items = std::make_unique<MediaItemListModel>(m_playlist, m_services->context());
    // A selection made before the model existed has reached only m_selection, so the model
    // receives it here.
    m_items->setSelectedIds(m_selection.ids());
    connect(m_items.get(), &MediaItemListModel::rowsRefreshed, this, &PlaylistEditorViewModel::itemsDidChange);
    for (const auto signal : {&Playlist::referencedAlbumLocalIdentifierChanged, &Playlist::referencedAlbumTitleChanged,
                              &Playlist::seasonalRuleJSONChanged})
        connect(m_playlist, signal, this, &PlaylistEditorViewModel::linkChanged);
    emit readyChanged();
    emit itemsChanged();
    emit linkChanged();
    emit selectionChanged();
    // Started by hand because the connection above reports only later refreshes; this call begins
    // the first availability check.
    itemsDidChange();
}

PlaylistSettings *PlaylistEditorViewModel::settings() const
{
    return m_playlist ? m_playlist->settings() : nullptr;
}

bool PlaylistEditorViewModel::hasItems() const
{
    return m_items && m_items->count() > 0;
}

QString PlaylistEditorViewModel::subtitle() const
{
    const std::optional<QString> album = m_playlist ? m_playlist->albumDisplayName() : std::nullopt;
    return album ? u"Album: "_s + *album : QString();
}

// A linked album or a seasonal rule is enough here, while canApplyAlbumOrder also wants a
// non-empty album identifier and at least one item.
bool PlaylistEditorViewModel::canSync() const
{
    return m_playlist && (m_playlist->referencedAlbumLocalIdentifier() || m_playlist->seasonalRuleJSON());
}

bool PlaylistEditorViewModel::canApplyAlbumOrder() const
{
    if (!m_playlist || !hasItems())
        return false;
    const std::optional<QString> album = m_playlist->referencedAlbumLocalIdentifier();
    return album && !album->isEmpty();
}

// Read afresh from the model for each selection operation. Before setUp the list is empty, so
// clicks, steps and selectAll have no effect then.
QList<QUuid> PlaylistEditorViewModel::rowIds() const
{
    QList<QUuid> ids;
    if (m_items) {
        const QList<MediaItem *> rows = m_items->rows();
        ids.reserve(rows.size());
        for (const MediaItem *item : rows)
            ids.append(item->id());
    }
    return ids;
}

void PlaylistEditorViewModel::changeSelection(const std::function<void(MediaItemSelection &)> &change)
{
    // The change runs on a copy so that it can be compared with the old state. The comparison
    // covers anchor and current item as well as the ids; if nothing differs, neither the model nor
    // the view hears of it.
    MediaItemSelection changed = m_selection;
    change(changed);
    if (changed == m_selection)
        return;
    m_selection = std::move(changed);
    if (m_items)
        m_items->setSelectedIds(m_selection.ids());
    emit selectionChanged();
}

QUuid PlaylistEditorViewModel::selectedItemId() const
{
    return m_selection.lead(rowIds());
}

QString PlaylistEditorViewModel::selectedItemIdText() const
{
    return textOf(selectedItemId());
}

void PlaylistEditorViewModel::selectItem(const QString &itemId)
{
    // Text that is not a valid id parses to a null id, which clears the selection.
    setSelectedItemId(QUuid::fromString(itemId));
}

void PlaylistEditorViewModel::setSelectedItemId(const QUuid &itemId)
{
    changeSelection([&](MediaItemSelection &selection) { selection.selectOnly(itemId); });
}

int PlaylistEditorViewModel::selectedRow() const
{
    return m_items ? m_items->rowOf(selectedItemId()) : -1;
}

QList<int> PlaylistEditorViewModel::selectedRows() const
{
    return m_selection.rowsIn(rowIds());
}

void PlaylistEditorViewModel::selectRow(int row)
{
    const QList<QUuid> rows = rowIds();
    // A row outside the list clears the selection, unlike clickRow, which ignores such a row.
    setSelectedItemId(row >= 0 && row < rows.size() ? rows[row] : QUuid());
}

void PlaylistEditorViewModel::clickRow(int row, int modifiers)
{
    changeSelection([&](MediaItemSelection &selection) { selection.click(rowIds(), row, clickKind(modifiers)); });
}

void PlaylistEditorViewModel::pressRow(int row, int modifiers)
{
    const QList<QUuid> rows = rowIds();
    const bool onSelection = row >= 0 && row < rows.size() && m_selection.contains(rows[row]);
    // A plain press on a selected row leaves the selection whole, so that dropRows can still move
    // all of it; releaseRow then narrows it to that row. Ctrl and Shift act on the press only,
    // since a second toggle on release would undo the first.
    if (clickKind(modifiers) != MediaItemSelection::Click::only || !onSelection)
        clickRow(row, modifiers);
}

void PlaylistEditorViewModel::releaseRow(int row, int modifiers)
{
    if (clickKind(modifiers) == MediaItemSelection::Click::only)
        clickRow(row, modifiers);
}

void PlaylistEditorViewModel::stepSelection(int step, bool extend)
{
    changeSelection([&](MediaItemSelection &selection) { selection.step(rowIds(), step, extend); });
}

void PlaylistEditorViewModel::selectAll()
{
    changeSelection([&](MediaItemSelection &selection) { selection.selectAll(rowIds()); });
}

QString PlaylistEditorViewModel::scrollToItemIdText() const
{
    return textOf(m_scrollToItemId);
}

int PlaylistEditorViewModel::scrollTargetRow() const
{
    return m_items ? m_items->rowOf(m_scrollToItemId) : -1;
}

void PlaylistEditorViewModel::setScrollToItemId(const QUuid &itemId)
{
    // Asking twice for the same item signals once; clearScrollRequest has to come in between for
    // the second request to be noticed.
    if (m_scrollToItemId == itemId)
        return;
    m_scrollToItemId = itemId;
    emit scrollRequestChanged();
}

void PlaylistEditorViewModel::clearScrollRequest()
{
    setScrollToItemId(QUuid());
}

void PlaylistEditorViewModel::stampAndSave()
{
    m_playlist->setUpdatedAt(m_services->clock().now());
    // Written on the store's writer; a failed save keeps the change pending and the context's
    // autosave writes it later.
    std::ignore = m_services->context().saveInBackground();
    // The save is not awaited, so the rows are refreshed whether or not it has finished.
    m_items->refresh();
}

// Takes the items off the playlist's list before the context removes them. The ids are collected
// first because the callers still need them to clean up the selection. The remaining orders may
// have gaps, which the caller has to close by renumbering.
QSet<QUuid> PlaylistEditorViewModel::takeOut(const QList<MediaItem *> &doomed)
{
    QSet<QUuid> ids;
    for (const MediaItem *item : doomed)
        ids.insert(item->id());
    QList<MediaItem *> remaining = m_playlist->items();
    remaining.removeIf([&](const MediaItem *item) { return ids.contains(item->id()); });
    m_playlist->setItemsStorage(remaining);
    for (MediaItem *item : doomed)
        m_services->context().remove(item);
    return ids;
}

void PlaylistEditorViewModel::deleteItems(const QList<int> &rows)
{
    if (!isReady())
        return;
    const QList<MediaItem *> shown = m_items->rows();
    QList<int> offsets = rows;
    // A repeated row would have the context remove the same item twice. In a list of five, rows 4,
    // 2, 2, 9 become 2, 4, 9, and the range check below then drops 9.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    QList<MediaItem *> doomed;
    for (int offset : offsets) {
        if (offset >= 0 && offset < shown.size())
            doomed.append(shown[offset]);
    }
    if (doomed.isEmpty())
        return;
    const QSet<QUuid> ids = takeOut(doomed);
    // Done before the refresh in stampAndSave, so that the selection no longer names deleted items
    // when the rows are read again.
    changeSelection([&](MediaItemSelection &selection) { selection.forget(ids); });
    renumberItems();
    stampAndSave();
}

void PlaylistEditorViewModel::moveItems(const QList<int> &sourceRows, int destination)
{
    if (!isReady())
        return;
    const QList<MediaItem *> shown = m_items->rows();
    // The destination is a gap in the list as shown, from 0 before the first row to size() after
    // the last, so size() itself is allowed.
    if (destination < 0 || destination > shown.size())
        return;
    QList<int> sources = sourceRows;
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    sources.removeIf([&](int row) { return row < 0 || row >= shown.size(); });
    if (sources.isEmpty())
        return;
    QList<MediaItem *> moved;
    QList<MediaItem *> rest;
    int insertAt = destination;
    for (qsizetype row = 0; row < shown.size(); ++row) {
        if (sources.contains(int(row))) {
            moved.append(shown[row]);
            // Each moved row above the gap shifts the gap up by one. With A, B, C, D, sources 0
            // and 2 and destination 3, insertAt falls to 1, rest is B, D, and the result is B, A,
            // C, D.
            if (row < destination)
                --insertAt;
        } else {
            rest.append(shown[row]);
        }
    }
    for (qsizetype index = 0; index < moved.size(); ++index)
        rest.insert(insertAt + index, moved[index]);
    MediaItemOrdering::renumber(rest);
    stampAndSave();
}

void PlaylistEditorViewModel::dropRows(int row, int destination)
{
    const QList<QUuid> rows = rowIds();
    // Dragging a selected row takes the whole selection along; dragging any other row moves just
    // that row and leaves the selection as it is.
    if (row >= 0 && row < rows.size() && m_selection.contains(rows[row]))
        moveItems(selectedRows(), destination);
    else
        moveItems({row}, destination);
}

bool PlaylistEditorViewModel::moveSelection(int step)
{
    const QList<int> selected = selectedRows();
    if (selected.isEmpty() || (step != -1 && step != 1))
        return false;
    QList<MediaItem *> shown = m_items->rows();
    // One selected row at the edge stops the whole move, even if the selection has gaps: rows 0
    // and 3 cannot go up. This also keeps the swaps below within the list.
    if (step < 0 ? selected.first() == 0 : selected.last() == shown.size() - 1)
        return false;
    // Each selected row changes places with its neighbour in the direction of the move, the row
    // nearest the edge first, so that adjacent selected rows move as a block.
    if (step < 0) {
        // With A, B, C, D and rows 1 and 2 selected, the swaps give B, A, C, D and then B, C, A,
        // D. The reverse sequence would carry a neighbour through the block wrongly.
        for (int row : selected)
            shown.swapItemsAt(row - 1, row);
    } else {
        for (auto row = selected.crbegin(); row != selected.crend(); ++row)
            shown.swapItemsAt(*row, *row + 1);
    }
    MediaItemOrdering::renumber(shown);
    stampAndSave();
    return true;
}

void PlaylistEditorViewModel::deleteSelection()
{
    const QList<int> selected = selectedRows();
    if (!selected.isEmpty())
        deleteItems(selected);
}

void PlaylistEditorViewModel::reorderItems(SortMode mode)
{
    // The cast carries the bare number over, so both enums must give the same choice the same
    // value; the same holds for the removal modes below.
    reorderItems(static_cast<MediaSortMode>(mode));
}

void PlaylistEditorViewModel::removeItems(RemovalMode mode)
{
    removeItems(static_cast<MediaRemovalMode>(mode));
}

void PlaylistEditorViewModel::reorderItems(MediaSortMode mode)
{
    if (!isReady())
        return;
    const QList<MediaItem *> items = m_playlist->items();
    QHash<QString, QDateTime> dates;
    // Only the date modes consult the lookup, so the video modes spare the library query and leave
    // the map empty.
    if (mode == MediaSortMode::oldestFirst || mode == MediaSortMode::newestFirst) {
        QStringList identifiers;
        identifiers.reserve(items.size());
        for (const MediaItem *item : items)
            identifiers.append(item->localIdentifier());
        dates = MediaItemMetadata::creationDatesByIdentifier(m_services->library(), identifiers);
    }
    const auto creationDateLookup = [&dates](const MediaItem &item) -> std::optional<QDateTime> {
        const auto found = dates.constFind(item.localIdentifier());
        // An identifier without an entry has no date, which places its item last.
        return found == dates.cend() ? std::nullopt : std::optional(*found);
    };
    // The returned list is not needed, as the new sequence is now held in the items' orders.
    std::ignore = MediaItemOrdering::sortMediaItemsAndRenumber(items, mode, creationDateLookup);
    setSelectedItemId(QUuid());
    stampAndSave();
}

void PlaylistEditorViewModel::removeItems(MediaRemovalMode mode)
{
    if (!isReady())
        return;
    const QList<MediaItem *> removed = MediaItemOrdering::mediaItemsToRemove(m_playlist->items(), mode);
    if (removed.isEmpty())
        return;
    const QSet<QUuid> ids = takeOut(removed);
    // Runs after takeOut to close the gaps: if videos at orders 1 and 2 were removed, the photos
    // at 0 and 3 become 0 and 1.
    std::ignore = MediaItemOrdering::keepMediaItemsAndRenumber(mode, m_playlist->items());
    changeSelection([&](MediaItemSelection &selection) { selection.forget(ids); });
    stampAndSave();
}

void PlaylistEditorViewModel::renumberItems()
{
    if (m_playlist)
        MediaItemOrdering::renumber(MediaItemOrdering::sortedByOrder(m_playlist->items()));
}

void PlaylistEditorViewModel::postMessage(const QString &message)
{
    m_picker->post(message);
}

QCoro::Task<> PlaylistEditorViewModel::syncWithSource()
{
    if (!isReady())
        co_return;
    // Each of these objects may be destroyed while the coroutine is suspended; a QPointer then
    // turns null, where a plain pointer would dangle.
    QPointer<PlaylistEditorViewModel> self(this);
    QPointer<Playlist> playlist = m_playlist;
    QPointer<LibraryServices> services = m_services;
    QString message;
    // A seasonal rule takes precedence: a playlist that also has an album link is synced by its
    // rule.
    if (playlist->seasonalRuleJSON()) {
        const auto result = co_await services->seasonalSync().syncSeasonalPlaylist(playlist, services->context());
        // The services are checked as well because the hint about missing photos still needs them
        // after the await.
        if (!self || !services)
            co_return;
        if (!result.succeeded()) {
            postMessage(u"Synchronisation fehlgeschlagen: "_s + result.error()->message);
            co_return;
        }
        message = u"Synchronisation abgeschlossen: %1 hinzugefügt, %2 entfernt."_s.arg(result.value().added)
                      .arg(result.value().removed);
        // Only the hint depends on the playlist and its rule. If either is gone by now, the
        // message with the counts is still posted.
        const std::optional<SeasonalRule> rule = playlist ? playlist->seasonalRule() : std::nullopt;
        if (rule) {
            const SeasonalPickerService &picker = services->seasonalSync().pickerService();
            const SeasonalPickerService::YearRange years = picker.yearRange();
            const QStringList missing = picker.holidaysWithoutPhotos(
                rule->type, rule->holidayKeys, years.from, years.to,
                QuickPlaylistFilters{.includePhotos = true, .includeVideos = true});
            if (const std::optional<QString> hint = SeasonalPickerService::missingPhotosMessage(missing))
                message += u' ' + *hint;
        }
    } else {
        const auto result = co_await services->albumSync().syncWithAlbum(playlist, services->context());
        if (!self)
            co_return;
        if (!result.succeeded()) {
            postMessage(u"Synchronisation fehlgeschlagen: "_s + result.error()->message);
            co_return;
        }
        message = u"Synchronisation abgeschlossen: %1 hinzugefügt, %2 entfernt. Reihenfolge aus dem Album übernommen."_s
                      .arg(result.value().added)
                      .arg(result.value().removed);
    }
    // Reached only after a successful sync; a failure has already posted its message and returned
    // without a refresh.
    m_items->refresh();
    postMessage(message);
}

QCoro::Task<> PlaylistEditorViewModel::applyPhotosOrder()
{
    if (!isReady())
        co_return;
    QPointer<PlaylistEditorViewModel> self(this);
    const auto result = co_await m_services->albumSync().applyAlbumOrder(m_playlist, m_services->context());
    if (!self)
        co_return;
    if (!result.succeeded()) {
        postMessage(u"Sortierung nach Album fehlgeschlagen: "_s + result.error()->message);
        co_return;
    }
    m_items->refresh();
    // A result of 0 is reported as an order already identical, anything above it as a change.
    postMessage(result.value() > 0 ? u"Reihenfolge aus dem Album angewendet."_s
                                   : u"Reihenfolge bereits identisch mit dem Album."_s);
}

void PlaylistEditorViewModel::startSync()
{
    // A QCoro task starts running at once and carries on after its Task object is dropped, so the
    // caller need not wait.
    std::ignore = syncWithSource();
}

void PlaylistEditorViewModel::startApplyPhotosOrder()
{
    std::ignore = applyPhotosOrder();
}

void PlaylistEditorViewModel::handleAddCompleted(int added, int skipped, const QVariant &lastItemId)
{
    if (!isReady())
        return;
    // Independent of the scroll below: 0 added and 3 skipped posts the message and leaves the
    // scroll request alone.
    if (skipped > 0)
        postMessage(QString::number(skipped)
                    + u" Medien waren bereits in der Playlist enthalten und wurden übersprungen."_s);
    const std::optional<QUuid> last = uuidOf(lastItemId);
    if (added > 0 && last) {
        // The rows are refreshed first so that scrollTargetRow can find the new item when the
        // scroll request is signalled.
        m_items->refresh();
        setScrollToItemId(*last);
    }
}

void PlaylistEditorViewModel::handleSlideshowDidStop(const QUuid &lastMediaItemId)
{
    // uuidOf passes a null QUuid through unchanged, and without this check it would clear the
    // selection and the scroll request.
    if (lastMediaItemId.isNull())
        return;
    setSelectedItemId(lastMediaItemId);
    setScrollToItemId(lastMediaItemId);
}

void PlaylistEditorViewModel::handleSlideshowDidStop(const QVariant &lastMediaItemId)
{
    if (const std::optional<QUuid> id = uuidOf(lastMediaItemId))
        handleSlideshowDidStop(*id);
}

void PlaylistEditorViewModel::startPlayback()
{
    // While the player window is visible, a start only brings it forward and emits no
    // playRequested.
    if (bringPlayerWindowToFront())
        return;
    if (hasItems())
        emit playRequested(0, false);
}

void PlaylistEditorViewModel::startPlaybackFromSelection()
{
    if (bringPlayerWindowToFront())
        return;
    const int row = selectedRow();
    if (row >= 0)
        emit playRequested(row, true);
}

void PlaylistEditorViewModel::setPlayerWindow(QWindow *window)
{
    if (m_playerWindow == window)
        return;
    // Otherwise an earlier window that hides later would still run its handler and reset the
    // pointer to the newer window.
    disconnect(m_playerWindowHidden);
    m_playerWindow = window;
    // A player window stops when it hides and is destroyed soon after: the next start opens a
    // new one.
    if (window) {
        m_playerWindowHidden = connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                setPlayerWindow(nullptr);
        });
    }
    emit playerWindowChanged();
}

bool PlaylistEditorViewModel::bringPlayerWindowToFront()
{
    if (!m_playerWindow || !m_playerWindow->isVisible())
        return false;
    m_playerWindow->raise();
    m_playerWindow->requestActivate();
    return true;
}

QStringList PlaylistEditorViewModel::sortedIdentifiers() const
{
    QStringList identifiers;
    if (m_items) {
        for (const MediaItem *item : m_items->rows())
            identifiers.append(item->localIdentifier());
    }
    return identifiers;
}

QString PlaylistEditorViewModel::itemIdentifiersKey() const
{
    return sortedIdentifiers().join(u'|');
}

void PlaylistEditorViewModel::itemsDidChange()
{
    emit itemsChanged();
    // Sent even though the ids are the same, because selected rows and the lead item depend on the
    // row sequence, which may have changed.
    emit selectionChanged();
    emit linkChanged();
    const QStringList identifiers = sortedIdentifiers();
    const QString key = identifiers.join(u'|');
    // The first call passes because the generation is still 0. The count tells apart lists that
    // join to the same key: one identifier "a|b" and the two identifiers "a" and "b" both give
    // "a|b", but the sizes are 1 and 2.
    if (m_availabilityGeneration > 0 && key == m_itemIdentifiersKey && identifiers.size() == m_identifierCount)
        return;
    m_itemIdentifiersKey = key;
    m_identifierCount = identifiers.size();
    std::ignore = refreshAvailability(identifiers);
}

QCoro::Task<> PlaylistEditorViewModel::refreshAvailability(QStringList identifiers)
{
    // Each run keeps its own number. If run 2 starts while run 1 is suspended, run 1 wakes with 1
    // against 2 and leaves, so it cannot put an outdated list under observation. Counting before
    // the empty check means that emptying the list also cancels a run in progress.
    const quint64 generation = ++m_availabilityGeneration;
    if (identifiers.isEmpty()) {
        m_availability->stopObserving();
        co_return;
    }
    QPointer<PlaylistEditorViewModel> self(this);
    co_await m_availability->refresh(identifiers);
    // A newer list has taken over, or the editor is gone: this run is cancelled.
    if (!self || generation != m_availabilityGeneration)
        co_return;
    m_availability->startObserving(identifiers);
}

} // namespace tavrino
