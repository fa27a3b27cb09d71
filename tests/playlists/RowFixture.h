// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/MediaAvailabilityServiceProtocol.h"
#include "loading/MediaAvailabilityStore.h"
#include "model/MediaItem.h"
#include "model/ModelSchema.h"
#include "player/LocationNameService.h"
#include "playlists/LibraryServices.h"
#include "support/AssetBuilder.h"
#include "support/FakeClock.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeReverseGeocoder.h"
#include "support/FakeScheduler.h"
#include "support/TaskRunner.h"
#include "support/TemporaryStore.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QUuid>

#include <memory>
#include <vector>

namespace tavrino::test {

// Availability answers from a table; identifiers not in it are not local.
class ScriptedAvailability final : public MediaAvailabilityServiceProtocol
{
public:
    QHash<QString, bool> answers;

    QCoro::Task<QHash<QString, bool>> checkAvailability(QStringList localIdentifiers) override
    {
        QHash<QString, bool> result;
        for (const QString &identifier : localIdentifiers)
            result.insert(identifier, answers.value(identifier, false));
        co_return result;
    }
};

// What an editor's rows stand on, over fakes: the library, the place names, the shared services
// (whose thumbnail provider sits in `engine`) and an availability store with scripted answers.
struct RowFixture
{
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakePhotoLibrary library{scheduler};
    FakeReverseGeocoder geocoder{scheduler, clock};
    LocationNameService placeNames{geocoder, scheduler, clock, Duration::zero(), std::chrono::seconds(30)};
    TemporaryStore store{ModelSchema::schema()};
    QQmlEngine engine;
    LibraryServices services{{store.context(), library, clock, scheduler, placeNames}, engine};
    std::shared_ptr<ScriptedAvailability> availability = std::make_shared<ScriptedAvailability>();
    MediaAvailabilityStore availabilityStore{library, availability};
    std::vector<std::unique_ptr<MediaItem>> items;

    RowFixture() { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

    MediaItem *item(const QString &localIdentifier, MediaKind kind, qint64 order = 0)
    {
        items.push_back(std::make_unique<MediaItem>(QUuid::createUuid(), localIdentifier, kind, order));
        return items.back().get();
    }

    void setLocal(const QString &localIdentifier, bool local)
    {
        availability->answers.insert(localIdentifier, local);
        [[maybe_unused]] const bool done = runTask(availabilityStore.refresh({localIdentifier}), scheduler);
    }

    // One round of the fake timers and of the event loop, where pool work comes back.
    void pump()
    {
        scheduler.runUntilIdle();
        QCoreApplication::processEvents();
    }
};

} // namespace tavrino::test
