// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/MediaAvailabilityService.h"

#include "platform/photos/PhotoLibrary.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>

namespace tavrino {

namespace {

// Availability checks stay out of the way of decoding and loading: a small pool of their own.
QThreadPool &availabilityPool()
{
    // Created on first use, with C++ guarding the initialisation against two threads at once. The
    // pool is never deleted, so no destructor runs for it at exit.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setObjectName(QStringLiteral("Availability"));
        // With one thread the checks run strictly one after another, in the order they were
        // started.
        created->setMaxThreadCount(1);
        created->setThreadPriority(QThread::LowPriority);
        return created;
    }();
    return *pool;
}

} // namespace

MediaAvailabilityService::MediaAvailabilityService(PhotoLibrary &library, Strategy strategy)
    : m_library(&library), m_strategy(strategy)
{
}

std::optional<bool> MediaAvailabilityService::availabilityViaResource(const PhotoAsset &asset)
{
    if (asset.resources.isEmpty())
        return std::nullopt;
    // The type loop is the outer one, so preference beats list order: for resources listed as
    // video, photo, the photo's answer is returned. The first match ends the search even when it
    // has no answer itself.
    for (const ResourceType type :
         {ResourceType::photo, ResourceType::video, ResourceType::fullSizePhoto, ResourceType::fullSizeVideo}) {
        for (const PhotoResource &resource : asset.resources) {
            if (resource.type == type)
                return resource.locallyAvailable;
        }
    }
    return asset.resources.first().locallyAvailable;
}

bool MediaAvailabilityService::availabilityViaImageProbe(PhotoLibrary &library, const PhotoAsset &asset)
{
    ImageRequestOptions options;
    // `local` is captured by reference and read right after the call, so the handler has to run
    // before requestImage() returns.
    options.synchronous = true;
    // With the network allowed, an image stored only in the cloud could be fetched and would then
    // count as local.
    options.networkAccessAllowed = false;
    options.deliveryMode = ImageDeliveryMode::fastFormat;
    options.resizeMode = ImageResizeMode::fast;
    bool local = false;
    library.requestImage(asset, QSize(32, 32), ContentMode::aspectFit, options,
                         [&local](const QImage &image, const ImageResultInfo &info) {
                             // The flag is only ever raised: one usable image is enough, and a
                             // handler that is never called leaves false.
                             if (!image.isNull() && !info.inCloud)
                                 local = true;
                         });
    return local;
}

QHash<QString, bool> MediaAvailabilityService::evaluate(PhotoLibrary &library, Strategy strategy,
                                                        const QStringList &localIdentifiers)
{
    QHash<QString, bool> result;
    // Every identifier starts as false, so one the library returns no asset for still has its
    // entry. Duplicates collapse into one.
    for (const QString &identifier : localIdentifiers)
        result.insert(identifier, false);
    for (const PhotoAsset &asset : library.fetchAssets(localIdentifiers)) {
        bool local = false;
        switch (strategy) {
        case Strategy::automatic:
            // This tests whether there is an answer, not what it says: an answer of false stands
            // and starts no probe.
            if (const auto answer = availabilityViaResource(asset))
                local = *answer;
            else
                local = availabilityViaImageProbe(library, asset);
            break;
        case Strategy::resourceKVC:
            // Without the probe to fall back on, a missing answer counts as not local.
            local = availabilityViaResource(asset).value_or(false);
            break;
        case Strategy::imageProbe:
            local = availabilityViaImageProbe(library, asset);
            break;
        }
        result.insert(asset.localIdentifier, local);
    }
    return result;
}

void MediaAvailabilityService::waitForChecks()
{
    // The pool is shared, so this also waits for checks that other service objects started.
    availabilityPool().waitForDone();
}

QCoro::Task<QHash<QString, bool>> MediaAvailabilityService::checkAvailability(QStringList localIdentifiers)
{
    if (localIdentifiers.isEmpty())
        co_return {};
    QPointer<PhotoLibrary> library = m_library;
    if (!library) {
        QHash<QString, bool> none;
        for (const QString &identifier : localIdentifiers)
            none.insert(identifier, false);
        co_return none;
    }
    // The worker gets copies of the strategy and the identifiers and no pointer to this object,
    // and no member is read after the await.
    const Strategy strategy = m_strategy;
    // The library outlives its checks: the loaders that borrow it wait for them as they go, and
    // they go before the library.
    PhotoLibrary *raw = library.data();
    const QStringList identifiers = localIdentifiers;
    QFuture<QHash<QString, bool>> future = QtConcurrent::run(
        &availabilityPool(), [raw, strategy, identifiers] { return evaluate(*raw, strategy, identifiers); });
    QHash<QString, bool> result = co_await future;
    co_return result;
}

} // namespace tavrino
