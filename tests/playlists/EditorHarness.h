// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/photos/PhotoLibrary.h"
#include "player/LocationNameService.h"
#include "playlists/LibraryServices.h"
#include "playlists/editor/MediaItemListModel.h"
#include "playlists/editor/PlaylistEditorViewModel.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeReverseGeocoder.h"
#include "support/TemporaryStore.h"

#include <QQmlEngine>
#include <QThreadPool>

#include <memory>

namespace tavrino::test {

// Items written as "name:kind@order", kind and order optional ("v" video, "l" Live Photo, "n"
// panorama, any other text stored as it stands); without an order the item takes its index.
inline QList<MediaItem *> itemsFrom(const QString &spec)
{
    static const QHash<QString, QString> kinds{{QStringLiteral("v"), QStringLiteral("video")},
                                               {QStringLiteral("l"), QStringLiteral("livePhoto")},
                                               {QStringLiteral("n"), QStringLiteral("panorama")}};
    QList<MediaItem *> items;
    for (const QString &part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString nameAndKind = part.section(QLatin1Char('@'), 0, 0);
        const QString order = part.section(QLatin1Char('@'), 1);
        auto *item = new MediaItem(QUuid::createUuid(), nameAndKind.section(QLatin1Char(':'), 0, 0), MediaKind::photo,
                                   order.isEmpty() ? items.size() : order.toLongLong());
        const QString kind = nameAndKind.section(QLatin1Char(':'), 1);
        if (!kind.isEmpty())
            item->setKindRawValue(kinds.value(kind, kind));
        items << item;
    }
    return items;
}

// Names in playlist order as "name@order".
inline QString describe(const QList<MediaItem *> &items)
{
    QStringList parts;
    for (const MediaItem *item : items)
        parts << QStringLiteral("%1@%2").arg(item->localIdentifier()).arg(item->order());
    return parts.join(QLatin1Char(' '));
}

// One editor over a stored playlist, on a temporary store and the test's photo library, with the
// library services the application would give it.
struct EditorHarness
{
    // Over a fake library of its own unless given another.
    explicit EditorHarness(PhotoLibrary *other = nullptr)
        : library(other ? *other : fakeLibrary),
          services(
              LibraryServices::Dependencies{store.context(), this->library, store.clock, store.scheduler, placeNames},
              engine)
    {
    }

    // Availability checks run on the global pool and read the library: the editor goes first, then
    // the checks it started end, and only then the library.
    ~EditorHarness()
    {
        editor.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    Playlist *open(const QString &items, const QString &name = QStringLiteral("Liste"))
    {
        playlist = new Playlist(name, itemsFrom(items), store.clock);
        store.context().insert(playlist);
        if (!store.context().save().succeeded())
            qFatal("the fixture playlist could not be saved");
        editor = std::make_unique<PlaylistEditorViewModel>();
        editor->setServices(&services);
        editor->setPlaylist(playlist);
        return playlist;
    }

    QList<MediaItem *> rows() const { return editor->items()->rows(); }
    QString shown() const { return describe(rows()); }
    MediaItem *row(int index) const { return rows().at(index); }

    TemporaryStore store{ModelSchema::schema()};
    FakePhotoLibrary fakeLibrary{store.scheduler};
    PhotoLibrary &library;
    QQmlEngine engine;
    FakeReverseGeocoder geocoder{store.scheduler, store.clock};
    LocationNameService placeNames{geocoder, store.scheduler, store.clock, Duration::zero(), Duration::zero()};
    LibraryServices services;
    Playlist *playlist = nullptr;
    std::unique_ptr<PlaylistEditorViewModel> editor;
};

} // namespace tavrino::test
