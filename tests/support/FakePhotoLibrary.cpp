// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakePhotoLibrary.h"

#include "platform/photos/index/PathNames.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>
#include <QPointer>

#include <algorithm>

namespace tavrino {

namespace {

PhotoError notFoundError()
{
    return {PhotoError::notFound, QStringLiteral("Die Datei wurde nicht gefunden.")};
}

PhotoError notLocalError()
{
    return {PhotoError::networkRequired, QStringLiteral("Die Datei liegt nicht auf diesem Rechner.")};
}

PhotoError cancelledError()
{
    return {PhotoError::cancelled, QStringLiteral("Der Vorgang wurde abgebrochen.")};
}

// The end of a player-item or video request: the file, or why there is none. `file` is none
// for assets that are no videos.
std::function<void(const std::optional<PhotoError> &, bool)> videoFinisher(const VideoResultHandler &handler,
                                                                           const std::optional<QString> &file,
                                                                           bool staged)
{
    // The handler gets either a file or the reason for its absence. A cancel sets its flag and no
    // error, a missing file outranks the error passed in, and `inCloud` goes with networkRequired
    // alone. The file is dereferenced only in the last branch, where the checks before it have
    // ruled out none.
    return [handler, file, staged](const std::optional<PhotoError> &error, bool cancelled) {
        ImageResultInfo info;
        info.cancelled = cancelled;
        if (!cancelled && !file) {
            info.error = notFoundError();
        } else if (!cancelled && error) {
            info.error = error;
            info.inCloud = error->code == PhotoError::networkRequired;
        }
        if (cancelled || info.error)
            handler(std::nullopt, info);
        else
            handler(VideoFile{*file, staged}, info);
    };
}

// Oldest first, undated assets at the end, ties broken by identifier. Identifiers are unique in
// the library, so two different assets never compare equal and std::sort, which isn't stable, has
// just one possible result.
bool dateLess(const PhotoAsset &a, const PhotoAsset &b)
{
    if (a.creationDate.has_value() != b.creationDate.has_value())
        return a.creationDate.has_value();
    // Testing one date is enough: past the check above, either both assets have one or neither
    // has.
    if (a.creationDate && *a.creationDate != *b.creationDate)
        return *a.creationDate < *b.creationDate;
    return a.localIdentifier < b.localIdentifier;
}

QSize fittedSize(QSize source, QSize target, ContentMode mode)
{
    // An asset without a pixel size is drawn as if it were 400 x 300.
    if (source.isEmpty())
        source = QSize(400, 300);
    // A target without area asks for the source size. boundedTo() limits each side by itself, so
    // 6000 x 3000 becomes 4096 x 3000.
    if (target.width() <= 0 || target.height() <= 0)
        return source.boundedTo(QSize(4096, 4096));
    // For a 400 x 300 source and a 100 x 100 target, filling gives 133 x 100 and fitting gives 100
    // x 75.
    return source.scaled(target,
                         mode == ContentMode::aspectFill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
}

} // namespace

// One request from its start to the delivery of its end. The timers play its script. `cancelling`
// marks a request that will end as cancelled but hasn't been told yet; it stays in m_pending until
// then. `finish` runs once, from finishPending() or from the destructor's queued call.
struct FakePhotoLibrary::Pending
{
    RequestKind kind = RequestKind::image;
    bool cancelling = false;
    QList<ScheduledTimer> timers;
    std::function<void(const std::optional<PhotoError> &, bool cancelled)> finish;
};

FakePhotoLibrary::FakePhotoLibrary(Scheduler &scheduler, QObject *parent) : PhotoLibrary(parent), m_scheduler(scheduler)
{
    // Lets the change travel through queued connections and signal spies, which look the type up
    // at run time.
    qRegisterMetaType<tavrino::PhotoLibraryChange>();
}

FakePhotoLibrary::~FakePhotoLibrary()
{
    // As with the folder library, every open request still ends once, as cancelled, on a later
    // turn.
    for (auto &[id, pending] : m_pending) {
        // The timers call back into this object, so none may fire once it is gone.
        for (ScheduledTimer &timer : pending->timers)
            timer.cancel();
        // The application object is the receiver because the library no longer exists when the
        // call runs. `finish` is copied and told of a cancel, a path that doesn't render and so
        // doesn't touch the library.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [finish = pending->finish] { finish(cancelledError(), true); },
            Qt::QueuedConnection);
    }
}

// Hands out a copy made under the lock. Callers can use it unlocked, and a request already started
// keeps the entry it began with when a test changes the asset later.
std::optional<FakePhotoLibrary::Entry> FakePhotoLibrary::entryOf(const QString &localIdentifier) const
{
    QMutexLocker lock(&m_mutex);
    if (auto it = m_assets.constFind(localIdentifier); it != m_assets.cend())
        return *it;
    return std::nullopt;
}

// Without a file set by the test the path is made up and nothing is created there, which is enough
// where just the path is compared.
QString FakePhotoLibrary::videoPathOf(const Entry &entry)
{
    return entry.videoFile.isEmpty() ? QStringLiteral("/fake-library/") + entry.asset.localIdentifier : entry.videoFile;
}

// Takes the lock itself, so the fetch methods call it before they lock; a mutex that isn't
// recursive would otherwise block its own thread.
void FakePhotoLibrary::count(Call call) const
{
    QMutexLocker lock(&m_mutex);
    ++m_calls[int(call)];
}

int FakePhotoLibrary::callCount(Call call) const
{
    QMutexLocker lock(&m_mutex);
    return m_calls.value(int(call));
}

void FakePhotoLibrary::resetCallCounts()
{
    QMutexLocker lock(&m_mutex);
    // Clears the call counters alone: the image reads and the list of cancelled requests run on.
    m_calls.clear();
}

QList<ImageRequestID> FakePhotoLibrary::cancelledRequests() const
{
    // Holds what cancelImageRequest() ended, in order. Requests ended by a new root, a cancel
    // token or a progress handler's stop are not in it.
    return m_cancelled;
}

int FakePhotoLibrary::pendingRequestCount() const
{
    // A cancelled request still counts until its end has been delivered.
    return int(m_pending.size());
}

ImageRequestOptions FakePhotoLibrary::lastImageOptions() const
{
    return m_lastImageOptions;
}

int FakePhotoLibrary::imageReads() const
{
    QMutexLocker lock(&m_mutex);
    // Counts rendered pictures, not requests: a preview followed by the full picture adds two.
    return m_imageReads;
}

void FakePhotoLibrary::addAsset(PhotoAsset asset)
{
    QMutexLocker lock(&m_mutex);
    // Copied first, as the asset is moved from below.
    const QString id = asset.localIdentifier;
    if (!m_assets.contains(id))
        m_assetOrder.append(id);
    // Adding a known identifier again swaps the asset alone. Its place in the order, remote flag,
    // image, video file and resource data stay as the test set them.
    Entry &entry = m_assets[id];
    entry.asset = std::move(asset);
}

void FakePhotoLibrary::removeAsset(const QString &localIdentifier)
{
    QMutexLocker lock(&m_mutex);
    // What the test attached to the asset goes with it. Albums go on listing the identifier, and
    // memberCount() and fetchCollectionAssets() pass over it.
    m_assets.remove(localIdentifier);
    m_assetOrder.removeAll(localIdentifier);
}

void FakePhotoLibrary::setRemoteOnly(const QString &localIdentifier, bool remote)
{
    QMutexLocker lock(&m_mutex);
    // As in the setters below for a single asset, an unknown identifier is ignored, so addAsset()
    // has to come first.
    if (auto it = m_assets.find(localIdentifier); it != m_assets.end())
        it->remote = remote;
}

void FakePhotoLibrary::setResourceAvailability(const QString &localIdentifier, std::optional<bool> available)
{
    QMutexLocker lock(&m_mutex);
    if (auto it = m_assets.find(localIdentifier); it != m_assets.end()) {
        // None is an answer of its own, so a separate flag tells "set to none" from "not set".
        // This alters what published() reports; requests still go by the remote flag.
        it->availabilityOverridden = true;
        it->availability = available;
    }
}

void FakePhotoLibrary::setImage(const QString &localIdentifier, const QImage &image)
{
    QMutexLocker lock(&m_mutex);
    if (auto it = m_assets.find(localIdentifier); it != m_assets.end())
        it->image = image;
}

void FakePhotoLibrary::setVideoFile(const QString &localIdentifier, const QString &filePath)
{
    QMutexLocker lock(&m_mutex);
    if (auto it = m_assets.find(localIdentifier); it != m_assets.end())
        it->videoFile = filePath;
}

void FakePhotoLibrary::setResourceData(const QString &localIdentifier, ResourceType type, const QByteArray &data)
{
    QMutexLocker lock(&m_mutex);
    // Kept per resource type. For a type without data here, writeResource() writes a made-up text.
    if (auto it = m_assets.find(localIdentifier); it != m_assets.end())
        it->resourceData.insert(int(type), data);
}

void FakePhotoLibrary::addFolder(const QString &identifier, const QString &title, const QString &parentIdentifier)
{
    QMutexLocker lock(&m_mutex);
    if (!m_collections.contains(identifier))
        m_collectionOrder.append(identifier);
    // Replacing a folder keeps its place in the order. The parent needn't exist yet, because
    // childrenOf() matches parents by identifier when it is asked.
    m_collections.insert(identifier, {{identifier, title, CollectionKind::folder, 0, {}}, parentIdentifier, {}});
}

void FakePhotoLibrary::addAlbum(const QString &identifier, const QString &title, const QStringList &assetIdentifiers,
                                const QString &parentIdentifier)
{
    QMutexLocker lock(&m_mutex);
    if (!m_collections.contains(identifier))
        m_collectionOrder.append(identifier);
    // The stored count stays 0; reading a collection works the number out from the members present
    // at that time.
    m_collections.insert(identifier,
                         {{identifier, title, CollectionKind::album, 0, {}}, parentIdentifier, assetIdentifiers});
}

void FakePhotoLibrary::removeCollection(const QString &identifier)
{
    QMutexLocker lock(&m_mutex);
    // Collections inside a removed folder stay stored. The walk from the top level no longer
    // reaches them, but fetchCollection() still finds them by identifier.
    m_collections.remove(identifier);
    m_collectionOrder.removeAll(identifier);
}

void FakePhotoLibrary::setSmartAlbumMembers(SmartAlbum album, const QStringList &assetIdentifiers)
{
    QMutexLocker lock(&m_mutex);
    // Used for recently added, screenshots and selfies; smartMembers() works the other albums out
    // from the assets and doesn't go by this list.
    m_smartMembers.insert(album, assetIdentifiers);
}

void FakePhotoLibrary::setAuthorizationStatus(AuthorizationStatus status)
{
    if (m_status == status)
        return;
    // Stored before the signal, so a slot that asks for the status gets the new one.
    m_status = status;
    emit authorizationStatusChanged(status);
}

void FakePhotoLibrary::setLibraryRootMissing(bool missing)
{
    if (m_rootMissing == missing)
        return;
    m_rootMissing = missing;
    // The status is sent again unchanged; here the signal tells that the root went missing or came
    // back.
    emit authorizationStatusChanged(m_status);
}

void FakePhotoLibrary::setState(LibraryState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void FakePhotoLibrary::setRootStatus(const QString &path, AuthorizationStatus status)
{
    // Takes effect at the next setLibraryRoot() with exactly this path; the current status stays
    // as it is.
    m_rootStatus.insert(path, status);
}

void FakePhotoLibrary::setScript(RequestKind kind, const Script &script)
{
    m_scripts.insert(int(kind), script);
}

void FakePhotoLibrary::setScript(RequestKind kind, const QString &localIdentifier, const Script &script)
{
    m_assetScripts.insert({int(kind), localIdentifier}, script);
}

// The asset's own script comes first, then the one for the kind, then a default Script. They
// aren't merged: an asset script that sets just a failure doesn't take over the delay of the
// kind's script.
FakePhotoLibrary::Script FakePhotoLibrary::scriptFor(RequestKind kind, const QString &localIdentifier) const
{
    if (auto it = m_assetScripts.constFind({int(kind), localIdentifier}); it != m_assetScripts.cend())
        return *it;
    return m_scripts.value(int(kind));
}

void FakePhotoLibrary::injectChange(const PhotoLibraryChange &change)
{
    // Sends the change as given and leaves the stored assets alone, so a test that wants both
    // edits the assets itself.
    emit libraryDidChange(change);
}

AuthorizationStatus FakePhotoLibrary::authorizationStatus() const
{
    return m_status;
}

QString FakePhotoLibrary::libraryRoot() const
{
    return m_root;
}

QString FakePhotoLibrary::chosenLibraryRoot() const
{
    return m_root;
}

AuthorizationStatus FakePhotoLibrary::setLibraryRoot(const QString &path)
{
    count(Call::setLibraryRoot);
    // Another folder is another library: what was asked of the old one ends as cancelled.
    if (path != m_root) {
        // cancelPending() marks each request and defers its end, so the map keeps its entries
        // while this loop runs over it.
        for (const auto &[id, pending] : m_pending)
            cancelPending(id);
    }
    // Root and missing flag are set before the status, so a slot on its signal already sees the
    // new library. A path without a status of its own counts as authorized, and an unchanged
    // status sends nothing.
    m_root = path;
    m_rootMissing = false;
    setAuthorizationStatus(m_rootStatus.value(path, AuthorizationStatus::authorized));
    return m_status;
}

LibraryState FakePhotoLibrary::state() const
{
    return m_state;
}

PhotoAsset FakePhotoLibrary::published(const Entry &entry) const
{
    PhotoAsset asset = entry.asset;
    // An asset added without resources gets made-up ones: a video or photo resource to match its
    // type and, for a live photo, a paired video ending in .mov.
    if (asset.resources.isEmpty()) {
        const QString name = PathNames::fileName(asset.localIdentifier);
        asset.resources.append({asset.localIdentifier,
                                asset.mediaType == MediaType::video ? ResourceType::video : ResourceType::photo, name,
                                true});
        if (asset.isLivePhoto())
            asset.resources.append({asset.localIdentifier, ResourceType::pairedVideo,
                                    PathNames::stem(name) + QStringLiteral(".mov"), true});
    }
    // Applies to resources from the test as well, so their own availability is overwritten: by the
    // opposite of the remote flag, or by the value from setResourceAvailability(), none included.
    for (PhotoResource &resource : asset.resources) {
        resource.assetLocalIdentifier = asset.localIdentifier;
        resource.locallyAvailable = entry.availabilityOverridden ? entry.availability
                                                                 : std::optional<bool>(!entry.remote);
    }
    return asset;
}

bool FakePhotoLibrary::matches(const PhotoAsset &asset, const AssetFilter &filter) const
{
    // An empty list of types lets every type through. Both conditions have to hold.
    if (!filter.mediaTypes.isEmpty() && !filter.mediaTypes.contains(asset.mediaType))
        return false;
    return !filter.favoritesOnly || asset.isFavorite;
}

QList<PhotoAsset> FakePhotoLibrary::fetchAssets(const QStringList &localIdentifiers) const
{
    count(Call::fetchAssets);
    QMutexLocker lock(&m_mutex);
    QList<PhotoAsset> result;
    QSet<QString> seen;
    for (const QString &id : localIdentifiers) {
        // Results keep the order asked for, without repeats or unknown identifiers: b, a, b, x
        // gives b, a when x isn't in the library.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (auto it = m_assets.constFind(id); it != m_assets.cend())
            result.append(published(*it));
    }
    return result;
}

QList<PhotoAsset> FakePhotoLibrary::fetchAssetsInDateRanges(const QList<DateRange> &ranges,
                                                            const AssetFilter &filter) const
{
    count(Call::fetchAssetsInDateRanges);
    QMutexLocker lock(&m_mutex);
    QList<PhotoAsset> result;
    for (const QString &id : m_assetOrder) {
        const Entry &entry = m_assets[id];
        const auto &date = entry.asset.creationDate;
        // An asset without a date lies in no range.
        if (!date || !matches(entry.asset, filter))
            continue;
        const bool inRange = std::any_of(ranges.cbegin(), ranges.cend(), [&](const DateRange &range) {
            // The start belongs to the range and the end doesn't, so adjoining ranges don't share
            // an asset. any_of() takes an asset once even where ranges overlap, and a range with
            // an invalid bound matches nothing.
            return range.start.isValid() && range.end.isValid() && range.start <= *date && *date < range.end;
        });
        if (inRange)
            result.append(published(entry));
    }
    std::sort(result.begin(), result.end(), dateLess);
    return result;
}

std::optional<PhotoAsset> FakePhotoLibrary::oldestDatedAsset() const
{
    count(Call::oldestDatedAsset);
    QMutexLocker lock(&m_mutex);
    std::optional<PhotoAsset> oldest;
    for (const Entry &entry : m_assets) {
        // Undated assets drop out before the comparison. Of two with the same date the smaller
        // identifier wins, whatever order the container yields.
        if (entry.asset.creationDate && (!oldest || dateLess(entry.asset, *oldest)))
            oldest = published(entry);
    }
    return oldest;
}

QList<PhotoResource> FakePhotoLibrary::assetResources(const QString &localIdentifier) const
{
    count(Call::assetResources);
    QMutexLocker lock(&m_mutex);
    if (auto it = m_assets.constFind(localIdentifier); it != m_assets.cend())
        return published(*it).resources;
    return {};
}

// Counts the listed members that are in the library: three identifiers, one of them removed, give
// 2. One listed twice counts twice, just as fetchCollectionAssets() returns it twice. The caller
// holds the lock.
int FakePhotoLibrary::memberCount(const Collection &collection) const
{
    int members = 0;
    for (const QString &id : collection.members)
        members += m_assets.contains(id) ? 1 : 0;
    return members;
}

// Builds the tree below `parent` by recursion, siblings in the order they were added. The caller
// holds the lock, and parents must not form a circle, or the recursion wouldn't end.
QList<PhotoCollection> FakePhotoLibrary::childrenOf(const QString &parent) const
{
    QList<PhotoCollection> children;
    for (const QString &id : m_collectionOrder) {
        const Collection &collection = m_collections[id];
        if (collection.parent != parent)
            continue;
        PhotoCollection value = collection.value;
        if (value.kind == CollectionKind::folder) {
            value.children = childrenOf(id);
            // The recursion has already dropped empty albums and folders, so no children means no
            // asset anywhere in this branch, and the folder goes too.
            if (value.children.isEmpty())
                continue;
        } else {
            value.estimatedAssetCount = memberCount(collection);
            if (value.estimatedAssetCount == 0)
                continue;
        }
        children.append(value);
    }
    return children;
}

QList<PhotoCollection> FakePhotoLibrary::topLevelUserCollections() const
{
    count(Call::topLevelUserCollections);
    QMutexLocker lock(&m_mutex);
    return childrenOf(QString());
}

QList<PhotoAsset> FakePhotoLibrary::smartMembers(SmartAlbum album, const AssetFilter &filter) const
{
    QList<PhotoAsset> members;
    const QStringList listed = m_smartMembers.value(album);
    for (const Entry &entry : m_assets) {
        const PhotoAsset &asset = entry.asset;
        bool member = false;
        // Four albums follow from the asset itself; the last three take whatever identifiers the
        // test listed.
        switch (album) {
        case SmartAlbum::favorites:
            member = asset.isFavorite;
            break;
        case SmartAlbum::videos:
            member = asset.mediaType == MediaType::video;
            break;
        case SmartAlbum::livePhotos:
            member = asset.isLivePhoto();
            break;
        case SmartAlbum::panoramas:
            member = asset.isPanorama();
            break;
        case SmartAlbum::recentlyAdded:
        case SmartAlbum::screenshots:
        case SmartAlbum::selfies:
            member = listed.contains(asset.localIdentifier);
            break;
        }
        if (member && matches(asset, filter))
            members.append(published(entry));
    }
    // The loop follows the container, not the order of adding, so the sort is what fixes the
    // order.
    std::sort(members.begin(), members.end(), dateLess);
    return members;
}

QList<PhotoCollection> FakePhotoLibrary::smartAlbums() const
{
    count(Call::smartAlbums);
    QMutexLocker lock(&m_mutex);
    QList<PhotoCollection> albums;
    for (const SmartAlbumInfo &info : SmartAlbums::all()) {
        // Counts the unfiltered members, so the number equals what fetchCollectionAssets() returns
        // without a filter.
        const int members = int(smartMembers(info.album, {}).size());
        // Empty smart albums are left out here, while fetchCollection() still returns them with a
        // count of 0.
        if (members > 0)
            albums.append({SmartAlbums::identifier(info.album), info.title, CollectionKind::smartAlbum, members, {}});
    }
    return albums;
}

std::optional<PhotoCollection> FakePhotoLibrary::fetchCollection(const QString &collectionIdentifier) const
{
    count(Call::fetchCollection);
    QMutexLocker lock(&m_mutex);
    // Smart albums are looked up first, so a test collection under one of their identifiers
    // wouldn't be found.
    if (const auto smart = SmartAlbums::fromIdentifier(collectionIdentifier)) {
        return PhotoCollection{collectionIdentifier,
                               SmartAlbums::title(*smart),
                               CollectionKind::smartAlbum,
                               int(smartMembers(*smart, {}).size()),
                               {}};
    }
    const auto it = m_collections.constFind(collectionIdentifier);
    if (it == m_collections.cend())
        return std::nullopt;
    // Unlike the tree from childrenOf(), an empty folder or album asked for by name is returned;
    // an unknown identifier alone gives none.
    PhotoCollection value = it->value;
    if (value.kind == CollectionKind::folder)
        value.children = childrenOf(collectionIdentifier);
    else
        value.estimatedAssetCount = memberCount(*it);
    return value;
}

std::optional<QList<PhotoAsset>> FakePhotoLibrary::fetchCollectionAssets(const QString &collectionIdentifier,
                                                                         const AssetFilter &filter,
                                                                         AssetSort sort) const
{
    count(Call::fetchCollectionAssets);
    QMutexLocker lock(&m_mutex);
    // Smart albums come oldest first, whatever `sort` says.
    if (const auto smart = SmartAlbums::fromIdentifier(collectionIdentifier))
        return smartMembers(*smart, filter);
    const auto it = m_collections.constFind(collectionIdentifier);
    // None means no such collection. A folder, or an album without a matching asset, gives an
    // empty list instead.
    if (it == m_collections.cend())
        return std::nullopt;
    QList<PhotoAsset> assets;
    for (const QString &id : it->members) {
        if (auto entry = m_assets.constFind(id); entry != m_assets.cend() && matches(entry->asset, filter))
            assets.append(published(*entry));
    }
    // With any other sort the assets stay in the order in which the album lists them.
    if (sort == AssetSort::creationDate)
        std::sort(assets.begin(), assets.end(), dateLess);
    return assets;
}

// The shared route of image, player-item, video and write requests: registers the request and
// schedules its end. A scripted failure takes precedence, then a remote file without network, then
// the download steps and success. `finish` is left to the timers, which reach it through
// finishPending().
ImageRequestID FakePhotoLibrary::startDownload(
    RequestKind kind, const QString &localIdentifier, bool remote, bool networkAllowed,
    const DownloadProgressHandler &progress,
    std::function<void(const std::optional<PhotoError> &, bool cancelled)> finish)
{
    const ImageRequestID id = m_nextRequestID++;
    auto pending = std::make_shared<Pending>();
    pending->kind = kind;
    pending->finish = std::move(finish);
    // Registered before any timer is made, since finishPending() ignores an ID it can't find.
    m_pending.emplace(id, pending);
    const Script script = scriptFor(kind, localIdentifier);
    Duration at = script.delay;
    // Comes first, so a scripted failure also hits local files, and a remote one fails without
    // reporting progress.
    if (script.failure) {
        const PhotoError failure = *script.failure;
        pending->timers.append(
            m_scheduler.singleShot(at, this, [this, id, failure] { finishPending(id, failure, false); }));
        return id;
    }
    if (remote && !networkAllowed) {
        pending->timers.append(
            m_scheduler.singleShot(at, this, [this, id] { finishPending(id, notLocalError(), false); }));
        return id;
    }
    if (remote) {
        // At least one step, so a remote file reports 1.0 even if the script asks for none. A
        // delay of 100 ms and four steps of 50 ms report 0.25, 0.5, 0.75 and 1.0 at 150, 200, 250
        // and 300 ms.
        const int steps = std::max(1, script.progressSteps);
        for (int step = 1; step <= steps; ++step) {
            at += script.progressInterval;
            const double fraction = double(step) / double(steps);
            pending->timers.append(m_scheduler.singleShot(at, this, [this, id, fraction, progress] {
                if (!progress || !m_pending.count(id))
                    return;
                bool stop = false;
                progress(fraction, std::nullopt, stop);
                // Ends the request within this turn, unlike cancelPending(), and drops the
                // remaining steps.
                if (stop)
                    finishPending(id, cancelledError(), true);
            }));
        }
    }
    // For a remote file this falls due at the same time as the last step. It is made after it, so
    // reporting 1.0 before the end rests on the scheduler keeping that order.
    pending->timers.append(m_scheduler.singleShot(at, this, [this, id] { finishPending(id, std::nullopt, false); }));
    return id;
}

void FakePhotoLibrary::finishPending(ImageRequestID id, const std::optional<PhotoError> &error, bool cancelled)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    // The local pointer keeps the request alive after the erase. Erasing comes before the
    // finisher, so a handler may start or cancel requests, and a second call for this ID finds
    // nothing; that keeps the end to one.
    const std::shared_ptr<Pending> pending = it->second;
    m_pending.erase(it);
    for (ScheduledTimer &timer : pending->timers)
        timer.cancel();
    pending->finish(error, cancelled);
}

ImageRequestID FakePhotoLibrary::requestImage(const PhotoAsset &asset, QSize targetSize, ContentMode contentMode,
                                              const ImageRequestOptions &options, ImageResultHandler handler)
{
    count(Call::requestImage);
    m_lastImageOptions = options;
    const std::optional<Entry> entry = entryOf(asset.localIdentifier);
    // Works on the copied entry, so the picture is that of the moment of the request. It
    // dereferences the entry unchecked and may run only for a known asset.
    const auto render = [this, entry, targetSize, contentMode] {
        {
            QMutexLocker lock(&m_mutex);
            ++m_imageReads;
        }
        const QSize size = fittedSize(QSize(entry->asset.pixelWidth, entry->asset.pixelHeight), targetSize,
                                      contentMode);
        // The test's image is stretched to the size worked out above, which comes from the asset's
        // pixel size and not from the image's own.
        if (!entry->image.isNull())
            return entry->image.scaled(size, Qt::IgnoreAspectRatio);
        QImage image(size, QImage::Format_RGB32);
        // The hue, 0 to 359, comes from the identifier, so repeated reads of one asset have the
        // same colour.
        image.fill(QColor::fromHsv(int(qHash(entry->asset.localIdentifier) % 360), 160, 200));
        return image;
    };
    const Script script = scriptFor(RequestKind::image, asset.localIdentifier);
    // Answers inside this call, before the ID is returned, without the script's delay. The ID is
    // used up but never pending, so cancelling it has no effect.
    if (options.synchronous) {
        ImageResultInfo info;
        if (!entry)
            info.error = notFoundError();
        else if (script.failure)
            info.error = script.failure;
        else if (entry->remote && !options.networkAccessAllowed)
            info.inCloud = true;
        // An unknown asset has its error set by now, so render() isn't reached without an entry. A
        // remote picture without network is reported through `inCloud` and no error.
        handler(info.error || info.inCloud ? QImage() : render(), info);
        return m_nextRequestID++;
    }
    if (!entry) {
        // An unknown asset takes the same route, so its answer keeps the scripted delay and can be
        // cancelled. A scripted error is replaced by not found.
        return startDownload(RequestKind::image, asset.localIdentifier, false, options.networkAccessAllowed, {},
                             [handler](const std::optional<PhotoError> &, bool cancelled) {
                                 ImageResultInfo info;
                                 info.cancelled = cancelled;
                                 if (!cancelled)
                                     info.error = notFoundError();
                                 handler(QImage(), info);
                             });
    }
    const ImageRequestID id = startDownload(
        RequestKind::image, asset.localIdentifier, entry->remote, options.networkAccessAllowed, {},
        [handler, render, remote = entry->remote,
         network = options.networkAccessAllowed](const std::optional<PhotoError> &error, bool cancelled) {
            ImageResultInfo info;
            info.cancelled = cancelled;
            // Has to be asked first, because a cancelled request arrives with an error as well.
            if (cancelled) {
                handler(QImage(), info);
            } else if (error && error->code == PhotoError::networkRequired && remote && !network) {
                // Same answer as in the synchronous case: in the cloud, but no error. A scripted
                // networkRequired failure on a local asset goes to the next branch and is reported
                // as an error.
                info.inCloud = true;
                handler(QImage(), info);
            } else if (error) {
                info.error = error;
                handler(QImage(), info);
            } else {
                handler(render(), info);
            }
        });
    if (script.degradedFirst && options.deliveryMode == ImageDeliveryMode::opportunistic && !entry->remote) {
        // Joins the request's own timers, so its end or a cancel drops the preview too. at()
        // relies on the request still being open. The script needs a delay above zero for the
        // preview to come first, as the final timer was made before this one.
        m_pending.at(id)->timers.append(m_scheduler.singleShot(Duration::zero(), this, [this, id, handler, render] {
            if (!m_pending.count(id))
                return;
            ImageResultInfo info;
            info.degraded = true;
            // At most 16 x 16 pixels. The preview renders the picture once more and so counts as
            // an image read.
            handler(render().scaled(16, 16, Qt::KeepAspectRatio), info);
        }));
    }
    return id;
}

ImageRequestID FakePhotoLibrary::requestPlayerItem(const PhotoAsset &asset, const VideoRequestOptions &,
                                                   VideoResultHandler handler)
{
    count(Call::requestPlayerItem);
    const std::optional<Entry> entry = entryOf(asset.localIdentifier);
    // Unknown assets and those that aren't videos are treated alike: videoFinisher() gets no file
    // and reports not found.
    const bool playable = entry && entry->asset.mediaType == MediaType::video;
    // Playing in place needs the file here: remote videos fail as not local, whatever the options.
    return startDownload(
        RequestKind::playerItem, asset.localIdentifier, playable && entry->remote, false, {},
        videoFinisher(handler, playable ? std::optional<QString>(videoPathOf(*entry)) : std::nullopt, false));
}

ImageRequestID FakePhotoLibrary::requestVideo(const PhotoAsset &asset, const VideoRequestOptions &options,
                                              VideoResultHandler handler)
{
    count(Call::requestVideo);
    const std::optional<Entry> entry = entryOf(asset.localIdentifier);
    const bool playable = entry && entry->asset.mediaType == MediaType::video;
    // Also passed on as `staged`. Unlike for a player item, the caller's options decide whether a
    // remote video may be fetched.
    const bool remote = playable && entry->remote;
    return startDownload(
        RequestKind::video, asset.localIdentifier, remote, options.networkAccessAllowed, options.progressHandler,
        videoFinisher(handler, playable ? std::optional<QString>(videoPathOf(*entry)) : std::nullopt, remote));
}

void FakePhotoLibrary::cancelImageRequest(ImageRequestID requestID)
{
    count(Call::cancelImageRequest);
    // Looked at before cancelPending() sets the flag, so each open request is listed once. A
    // second cancel, or one after the end, counts as a call but isn't listed.
    if (const auto it = m_pending.find(requestID); it != m_pending.end() && !it->second->cancelling)
        m_cancelled.append(requestID);
    cancelPending(requestID);
}

void FakePhotoLibrary::cancelPending(ImageRequestID requestID)
{
    const auto it = m_pending.find(requestID);
    if (it == m_pending.end() || it->second->cancelling)
        return;
    // The request stays in the map so that finishPending() can still find it; the flag keeps a
    // second cancel from starting over.
    it->second->cancelling = true;
    for (ScheduledTimer &timer : it->second->timers)
        timer.cancel();
    // With the old timers gone, success or a failure can no longer overtake the cancelled end
    // scheduled next.
    it->second->timers.clear();
    // Delivered on a later turn, never inside the cancelling call.
    it->second->timers.append(m_scheduler.singleShot(
        Duration::zero(), this, [this, requestID] { finishPending(requestID, cancelledError(), true); }));
}

void FakePhotoLibrary::writeResource(const PhotoResource &resource, const QString &filePath,
                                     const ResourceWriteOptions &options, ResourceWriteCompletion completion,
                                     CancelToken token)
{
    count(Call::writeResource);
    std::optional<Entry> entry;
    std::optional<PhotoAsset> asset;
    {
        // Entry and resources are read under one lock, so they agree; the lock is released before
        // the request starts.
        QMutexLocker lock(&m_mutex);
        if (auto it = m_assets.constFind(resource.assetLocalIdentifier); it != m_assets.cend()) {
            entry = *it;
            asset = published(*it);
        }
    }
    // True when the asset exists and offers a resource of this type, so `entry` may be used
    // wherever `known` holds.
    const bool known = asset
        && std::any_of(asset->resources.cbegin(), asset->resources.cend(),
                       [&](const PhotoResource &candidate) { return candidate.type == resource.type; });
    // Fixed at the time of the call: data set later doesn't change a write already under way.
    // Without data the content is "fake:", the identifier and the number of the type.
    const QByteArray data = !known
        ? QByteArray()
        : entry->resourceData.value(
            int(resource.type),
            QStringLiteral("fake:%1:%2").arg(resource.assetLocalIdentifier).arg(int(resource.type)).toUtf8());
    // The finisher is made before the token is registered, and registering needs the ID, so both
    // share this holder, which is filled in last.
    auto cancellation = std::make_shared<CancelToken::Registration>();
    QPointer<FakePhotoLibrary> self(this);
    const ImageRequestID id = startDownload(
        RequestKind::write, resource.assetLocalIdentifier, known && entry->remote, options.networkAccessAllowed,
        options.progressHandler,
        [completion, known, data, filePath, cancellation](const std::optional<PhotoError> &error, bool cancelled) {
            // Let go before any completion runs, whichever way the request ended.
            cancellation->reset();
            if (cancelled) {
                completion(cancelledError());
                return;
            }
            // Asked before `error`, so a resource that doesn't exist is reported as such even when
            // the script fails the write.
            if (!known) {
                completion(PhotoError{PhotoError::noResource,
                                      QStringLiteral("Die Ressource gehört zu keinem Objekt der Mediathek.")});
                return;
            }
            if (error) {
                completion(error);
                return;
            }
            QFile file(filePath);
            // NewOnly refuses an existing file, so nothing is overwritten. exists() then tells
            // that case from a path that can't be written.
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                completion(PhotoError{file.exists() ? int(PhotoError::fileExists) : int(PhotoError::writeFailed),
                                      QStringLiteral("Die Datei konnte nicht geschrieben werden.")});
                return;
            }
            if (file.write(data) != data.size()) {
                // A short write leaves no partial file behind, so a later try isn't refused as
                // already existing.
                file.remove();
                completion(
                    PhotoError{PhotoError::writeFailed, QStringLiteral("Die Datei konnte nicht geschrieben werden.")});
                return;
            }
            completion(std::nullopt);
        });
    *cancellation = token.onCancel([self, id] {
        // Queued, so the cancel runs in the library's thread on a later turn, wherever the token
        // fires. The QPointer covers a library that is gone by then.
        QMetaObject::invokeMethod(
            self,
            [self, id] {
                // Bypasses cancelImageRequest(), so the cancel is neither counted nor listed. If
                // the request has ended by then, cancelPending() finds nothing and returns.
                if (self)
                    self->cancelPending(id);
            },
            Qt::QueuedConnection);
    });
}

} // namespace tavrino
