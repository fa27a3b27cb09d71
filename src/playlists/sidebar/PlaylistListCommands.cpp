// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/sidebar/PlaylistListCommands.h"

#include "model/Playlist.h"
#include "platform/store/ModelContext.h"
#include "playlists/LibraryServices.h"

namespace tavrino {

// Carries out the sidebar's playlist commands and holds the state of the new and rename dialogs.
// Creating goes from confirmNewPlaylist() through createPlaylist() into the context; renaming runs
// from startRename() to commitRename() or cancelRename(). The setters signal only real changes, so
// closing a dialog twice does no harm.
PlaylistListCommands::PlaylistListCommands(QObject *parent) : QObject(parent) {}

void PlaylistListCommands::setServices(LibraryServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    emit servicesChanged();
}

void PlaylistListCommands::setNewPlaylistName(const QString &name)
{
    if (m_newPlaylistName == name)
        return;
    m_newPlaylistName = name;
    emit newPlaylistNameChanged();
}

void PlaylistListCommands::setRenameText(const QString &text)
{
    if (m_renameText == text)
        return;
    m_renameText = text;
    emit renameTextChanged();
}

void PlaylistListCommands::setShowNewPlaylistAlert(bool show)
{
    if (m_showNewPlaylistAlert == show)
        return;
    m_showNewPlaylistAlert = show;
    emit showNewPlaylistAlertChanged();
}

void PlaylistListCommands::setRenamePlaylistTo(Playlist *playlist)
{
    if (m_renamePlaylist == playlist)
        return;
    m_renamePlaylist = playlist;
    emit renamePlaylistChanged();
}

QString PlaylistListCommands::newPlaylistNameFrom(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    return trimmed.isEmpty() ? defaultName : trimmed;
}

void PlaylistListCommands::showNewPlaylistDialog()
{
    setShowNewPlaylistAlert(true);
}

Playlist *PlaylistListCommands::confirmNewPlaylist()
{
    // Must run before the name is emptied. Without services it returns null, yet the dialog still
    // closes and the typed text is lost.
    Playlist *created = createPlaylist(m_newPlaylistName);
    setNewPlaylistName(QString());
    setShowNewPlaylistAlert(false);
    return created;
}

void PlaylistListCommands::cancelNewPlaylist()
{
    setNewPlaylistName(QString());
    setShowNewPlaylistAlert(false);
}

Playlist *PlaylistListCommands::createPlaylist(const QString &typed)
{
    if (!m_services)
        return nullptr;
    auto *playlist = new Playlist(newPlaylistNameFrom(typed), {}, m_services->clock());
    m_services->context().insert(playlist);
    // The timer carries the id rather than the pointer, as the playlist may be deleted before the
    // delay ends.
    const QUuid id = playlist->id();
    m_services->scheduler().singleShot(scrollDelay, this, [this, id] { emit scrollRequested(id); });
    return playlist;
}

void PlaylistListCommands::startRename(Playlist *playlist)
{
    if (!playlist || playlist->isDeleted())
        return;
    // The text is set first because setting the playlist shows the dialog, which then finds the
    // current name in place.
    setRenameText(playlist->name());
    setRenamePlaylistTo(playlist);
}

void PlaylistListCommands::commitRename()
{
    // A playlist deleted meanwhile (from another window) is left alone.
    if (m_renamePlaylist && !m_renamePlaylist->isDeleted() && m_services) {
        m_renamePlaylist->setName(m_renameText);
        m_renamePlaylist->setUpdatedAt(m_services->clock().now());
    }
    // Runs even when nothing was stored, so the dialog closes for a deleted playlist too.
    setRenamePlaylistTo(nullptr);
}

void PlaylistListCommands::cancelRename()
{
    setRenamePlaylistTo(nullptr);
}

void PlaylistListCommands::deletePlaylist(Playlist *playlist)
{
    if (!playlist || !m_services)
        return;
    // A rename dialog open for this playlist is not closed here; commitRename() checks for the
    // deletion itself.
    m_services->context().remove(playlist);
}

} // namespace tavrino
