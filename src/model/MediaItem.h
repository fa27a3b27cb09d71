// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaKind.h"
#include "platform/store/PersistentModel.h"

#include <QString>
#include <QUuid>

Q_MOC_INCLUDE("model/Playlist.h")

namespace tavrino {

class Playlist;

// One entry of a playlist: a reference to a library asset by its local identifier, the kind of
// medium and the entry's position. The type keeps no invariant between items: orders may repeat
// and identifiers may be missing from the library.
class MediaItem : public tavrino::PersistentModel
{
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString localIdentifier READ localIdentifier WRITE setLocalIdentifier NOTIFY localIdentifierChanged)
    Q_PROPERTY(QString kindRawValue READ kindRawValue WRITE setKindRawValue NOTIFY kindRawValueChanged)
    Q_PROPERTY(qint64 order READ order WRITE setOrder NOTIFY orderChanged)
    Q_PROPERTY(tavrino::Playlist *playlist READ playlist WRITE setPlaylist NOTIFY playlistChanged)

public:
    enum Attribute { Id, LocalIdentifier, KindRawValue, Order };

    MediaItem(const QUuid &id, const QString &localIdentifier, MediaKind kind, qint64 order);

    static const EntityDescription &entityDescription();

    QUuid id() const { return value(Id).toUuid(); }
    void setId(const QUuid &id) { setValue(Id, id); }
    QString localIdentifier() const { return value(LocalIdentifier).toString(); }
    void setLocalIdentifier(const QString &localIdentifier) { setValue(LocalIdentifier, localIdentifier); }
    QString kindRawValue() const { return value(KindRawValue).toString(); }
    void setKindRawValue(const QString &raw) { setValue(KindRawValue, raw); }
    qint64 order() const { return value(Order).toLongLong(); }
    void setOrder(qint64 order) { setValue(Order, order); }

    // The owning playlist. Setting it moves the item to the end of that playlist's items.
    Playlist *playlist() const;
    void setPlaylist(Playlist *playlist);

    // The stored raw text read as a kind; any text outside the four raw values reads as photo.
    MediaKind kind() const;

signals:
    void idChanged();
    void localIdentifierChanged();
    void kindRawValueChanged();
    void orderChanged();
    void playlistChanged();

private:
    explicit MediaItem(RowTag tag);
};

} // namespace tavrino
