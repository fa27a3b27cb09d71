// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/AssetLoader.h"
#include "loading/MediaAvailabilityServiceProtocol.h"
#include "support/AssetBuilder.h"
#include "support/FakeClock.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeScheduler.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tavrino::test {

// Answers at once that nothing is local, so prefetch plans are scheduled without a worker thread.
class NothingLocal final : public MediaAvailabilityServiceProtocol
{
public:
    QCoro::Task<QHash<QString, bool>> checkAvailability(QStringList localIdentifiers) override
    {
        QHash<QString, bool> result;
        for (const QString &id : localIdentifiers)
            result.insert(id, false);
        co_return result;
    }
};

// An asset loader over the fake library and the fake scheduler, with its private folder in a
// temporary directory, a playability probe that answers `playable` at once and an availability
// check that answers at once.
struct LoaderHarness
{
    template <class T>
    struct Outcome
    {
        bool done = false;
        T value{};
        Duration endedAt{};
    };

    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakePhotoLibrary library{scheduler};
    QTemporaryDir temporaryParent;
    bool playable = true;
    int probes = 0;
    std::unique_ptr<AssetLoader> loader;

    AssetLoader &make(AssetLoader::Options options = {})
    {
        options.temporaryParent = temporaryParent.path();
        if (!options.playabilityProbe) {
            options.playabilityProbe = [this](std::shared_ptr<VideoItem>, CancelToken) -> QCoro::Task<bool> {
                ++probes;
                co_return playable;
            };
        }
        if (!options.availabilityService)
            options.availabilityService = std::make_shared<NothingLocal>();
        loader = std::make_unique<AssetLoader>(library, scheduler, std::move(options));
        return *loader;
    }

    Duration now() const { return clock.monotonicNow(); }

    // Runs the task in the background and records its value and the time it ended.
    template <class T>
    std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
    {
        auto outcome = std::make_shared<Outcome<T>>();
        FakeClock *fakeClock = &clock;
        task.then([outcome, fakeClock](T value) {
            outcome->value = std::move(value);
            outcome->endedAt = fakeClock->monotonicNow();
            outcome->done = true;
        });
        return outcome;
    }

    // Advances time in small steps until `until` holds or `limit` has passed.
    void settle(const std::function<bool()> &until, Duration limit = std::chrono::seconds(60))
    {
        const Duration end = now() + limit;
        scheduler.runDue();
        while (!until() && now() < end)
            scheduler.advance(std::chrono::milliseconds(10));
    }

    template <class T>
    T run(QCoro::Task<T> task, Duration limit = std::chrono::seconds(60))
    {
        auto outcome = start(std::move(task));
        settle([&] { return outcome->done; }, limit);
        return outcome->value;
    }

    void addPhoto(const QString &id, QSize size = QSize(4000, 3000), MediaSubtypes subtypes = {})
    {
        PhotoAsset asset = AssetBuilder(id).subtypes(subtypes);
        asset.pixelWidth = size.width();
        asset.pixelHeight = size.height();
        library.addAsset(asset);
    }

    void addVideo(const QString &id, double seconds = 60.0)
    {
        PhotoAsset asset = AssetBuilder(id).video(seconds);
        asset.pixelWidth = 1920;
        asset.pixelHeight = 1080;
        library.addAsset(asset);
    }
};

} // namespace tavrino::test
