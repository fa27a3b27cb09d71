// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>

Q_MOC_INCLUDE("model/Playlist.h")
Q_MOC_INCLUDE("playlists/LibraryServices.h")

namespace tavrino {

class LibraryServices;
class Playlist;

// What the sidebar does to playlists, with the state of its two dialogs: creating an empty
// playlist under a typed name, renaming and deleting. Nothing here saves: the context's autosave
// persists every change.
class PlaylistListCommands : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tavrino::LibraryServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool showNewPlaylistAlert READ showNewPlaylistAlert NOTIFY showNewPlaylistAlertChanged)
    Q_PROPERTY(QString newPlaylistName READ newPlaylistName WRITE setNewPlaylistName NOTIFY newPlaylistNameChanged)
    // The playlist being renamed; the rename dialog shows exactly while it is set.
    Q_PROPERTY(tavrino::Playlist *renamePlaylist READ renamePlaylist NOTIFY renamePlaylistChanged)
    Q_PROPERTY(QString renameText READ renameText WRITE setRenameText NOTIFY renameTextChanged)

public:
    static inline const QString defaultName = QStringLiteral("Neue Playlist");
    // How long after creating a playlist the list scrolls to it, so that its row exists first.
    static constexpr std::chrono::milliseconds scrollDelay{150};

    explicit PlaylistListCommands(QObject *parent = nullptr);

    LibraryServices *services() const { return m_services; }
    void setServices(LibraryServices *services);
    bool showNewPlaylistAlert() const { return m_showNewPlaylistAlert; }
    QString newPlaylistName() const { return m_newPlaylistName; }
    void setNewPlaylistName(const QString &name);
    Playlist *renamePlaylist() const { return m_renamePlaylist; }
    QString renameText() const { return m_renameText; }
    void setRenameText(const QString &text);

    // The name a typed text gives a new playlist: trimmed of blanks and line breaks at both
    // ends, the default name when nothing is left.
    [[nodiscard]] static QString newPlaylistNameFrom(const QString &typed);

    Q_INVOKABLE void showNewPlaylistDialog();
    // "Erstellen": creates the playlist from the typed name, empties the name and hides the
    // dialog. Returns the new playlist for the caller to select.
    [[nodiscard]] Q_INVOKABLE tavrino::Playlist *confirmNewPlaylist();
    // "Abbrechen" or any other way the dialog closes: creates nothing, empties the name.
    Q_INVOKABLE void cancelNewPlaylist();
    // An empty playlist with default settings, inserted into the context, dated now; the list is
    // asked to scroll to it shortly after. Null without services.
    [[nodiscard]] Q_INVOKABLE tavrino::Playlist *createPlaylist(const QString &typed);

    Q_INVOKABLE void startRename(tavrino::Playlist *playlist);
    // Stores the text exactly as typed (an empty name too), dates the playlist now and ends the
    // rename.
    Q_INVOKABLE void commitRename();
    // Ends the rename; the name stays as it was.
    Q_INVOKABLE void cancelRename();

    // Removes the playlist with its items and settings at once, without asking.
    Q_INVOKABLE void deletePlaylist(tavrino::Playlist *playlist);

signals:
    void servicesChanged();
    void showNewPlaylistAlertChanged();
    void newPlaylistNameChanged();
    void renamePlaylistChanged();
    void renameTextChanged();
    // The list should bring this playlist's row to its vertical centre.
    void scrollRequested(const QUuid &playlistId);

private:
    void setShowNewPlaylistAlert(bool show);
    void setRenamePlaylistTo(Playlist *playlist);

    QPointer<LibraryServices> m_services;
    bool m_showNewPlaylistAlert = false;
    QString m_newPlaylistName;
    QPointer<Playlist> m_renamePlaylist;
    QString m_renameText;
};

} // namespace tavrino
