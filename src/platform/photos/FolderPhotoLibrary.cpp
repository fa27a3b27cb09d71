// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/FolderPhotoLibrary.h"

#include "platform/photos/PhotosLogging.h"
#include "platform/photos/decoding/ThumbnailCache.h"
#include "platform/photos/index/CollectionTree.h"
#include "platform/photos/index/PathNames.h"
#include "platform/photos/index/PhotoIndex.h"
#include "platform/photos/index/SmartAlbum.h"
#include "platform/photos/requests/FileStager.h"
#include "platform/photos/requests/FolderImageRequests.h"
#include "platform/photos/requests/FolderVideoRequests.h"
#include "platform/photos/requests/ResourceWriter.h"
#include "platform/system/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace tavrino {

namespace {

// Serves a photo library out of a plain folder: a background scan keeps an index of the folder up
// to date, and queries turn index records into assets, resources and collections. Opening a root
// stops the old scan and its requests, swaps the shared state under a mutex, builds new request
// objects and a directory watcher, then starts scanning. Watcher events, a timer and callers lead
// to a rescan, whose outcome updates mounts, watches and state before the signals go out. Queries
// work on a copied view of the shared state, so a root change midway cannot mix two libraries
// within one view.
const QString rootSettingsKey = QStringLiteral("photos/libraryRoot");

// Opening the directory tests in one step that the path exists, is a directory and may be read. A
// folder that may be entered but not read fails here, because a scan could not list it either.
bool canList(const QString &path)
{
    if (path.isEmpty())
        return false;
    DIR *dir = opendir(QFile::encodeName(path).constData());
    if (!dir)
        return false;
    closedir(dir);
    return true;
}

// Not there at all, as against there but closed to us: a folder whose parent cannot be searched
// is not missing.
bool isMissing(const QString &path)
{
    // No path at all counts as nothing chosen, not as something missing.
    if (path.isEmpty())
        return false;
    struct stat info
    {
    };
    // Only these two errors prove that the path is not there. With EACCES, for example, the folder
    // may well exist behind a closed parent, so the answer is false.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    // A plain file standing where the folder was also counts as missing.
    return !S_ISDIR(info.st_mode);
}

// Resolves symbolic links and ".." so that one folder reached by two paths compares equal in
// switchRoot(). The canonical path is empty for a folder that does not exist; the absolute path
// then stands in, so a drive that is unplugged can still be chosen.
QString normalisedRoot(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

// The folder that holds the library folder: a watch on the library folder itself does not see it
// renamed or moved away. Empty for the file system's root.
QString rootParent(const QString &root)
{
    if (root.isEmpty())
        return {};
    // "/home/a/Fotos" gives "/home/a"; "/" gives "/" again, which is why a parent equal to the
    // root is turned into an empty string.
    const QString parent = QFileInfo(root).absolutePath();
    return parent == root ? QString() : parent;
}

ImageResultInfo noLibraryInfo()
{
    ImageResultInfo info;
    info.error = PhotoError{PhotoError::notFound, QStringLiteral("Es ist keine Mediathek gewählt.")};
    return info;
}

// Without a library folder nothing can be found; the answer still comes exactly once.
ImageRequestID noLibraryVideo(const VideoResultHandler &handler)
{
    handler(std::nullopt, noLibraryInfo());
    return invalidImageRequestID;
}

PhotoError noResourceError()
{
    return {PhotoError::noResource, QStringLiteral("Die Ressource gehört zu keinem Objekt der Mediathek.")};
}

// Where a file is as far as availability goes; a change of it is an availability change.
enum class Reach { local, remote, disconnected };

// Compares entry by entry, so the same mounts in another order count as different. For scanDone()
// that only costs a pass over the records, since each record's reach is compared there as well.
bool sameMounts(const MountClassifier &a, const MountClassifier &b)
{
    if (a.mounts().size() != b.mounts().size())
        return false;
    for (qsizetype i = 0; i < a.mounts().size(); ++i) {
        const MountClassifier::Mount &x = a.mounts()[i];
        const MountClassifier::Mount &y = b.mounts()[i];
        if (x.mountPoint != y.mountPoint || x.remote != y.remote)
            return false;
    }
    return true;
}

PhotoError notLocalError()
{
    return {PhotoError::networkRequired, QStringLiteral("Die Datei liegt nicht auf diesem Rechner.")};
}

// Fills in what the caller left empty. The order matters: the index path is derived from the cache
// directory, so a caller who sets only "/tmp/x" gets "/tmp/x/photo-index.sqlite" and not an index
// in the user's cache.
FolderPhotoLibrary::Options withDefaults(FolderPhotoLibrary::Options options)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (options.cacheDirectory.isEmpty())
        options.cacheDirectory = cache;
    if (options.indexPath.isEmpty())
        options.indexPath = options.cacheDirectory + QStringLiteral("/photo-index.sqlite");
    if (!options.mountTable)
        options.mountTable = &MountClassifier::current;
    return options;
}

} // namespace

// What queries on any thread read: the index and the root it belongs to, the mount table and the
// mounts below the root that are away.
struct FolderPhotoLibrary::Shared
{
    // Guards the four fields below, which must change together: record identifiers are paths
    // relative to the root, so an index read with another root would give wrong file paths.
    mutable QMutex mutex;
    std::shared_ptr<PhotoIndex> index;
    QString root;
    MountClassifier mounts;
    VanishedMounts vanished;

    // A copy of the shared state. The shared pointer keeps the index alive for a query or scan
    // that is still using it after openRoot() has put another in its place.
    struct View
    {
        std::shared_ptr<PhotoIndex> index;
        QString root;
        MountClassifier mounts;
        VanishedMounts vanished;

        Reach reach(const QString &absolutePath) const
        {
            // Asked first, because a mount that is away is no longer in the mount table, and its
            // files could then pass for local ones.
            if (vanished.covers(absolutePath))
                return Reach::disconnected;
            return mounts.isOnRemoteMount(absolutePath) ? Reach::remote : Reach::local;
        }
    };

    View view() const
    {
        QMutexLocker lock(&mutex);
        return {index, root, mounts, vanished};
    }
};

FolderPhotoLibrary::FolderPhotoLibrary(Scheduler &scheduler, const Clock &clock, QObject *parent)
    : FolderPhotoLibrary(scheduler, clock, Options{}, parent)
{
}

// The order of the steps counts: the thumbnail cache must exist before openRoot() hands it to the
// image requests, and the reported status is taken last, as the baseline against which
// reportStatus() finds later changes.
FolderPhotoLibrary::FolderPhotoLibrary(Scheduler &scheduler, const Clock &clock, Options options, QObject *parent)
    : PhotoLibrary(parent),
      m_scheduler(scheduler),
      m_clock(clock),
      m_options(withDefaults(std::move(options))),
      m_shared(std::make_shared<Shared>())
{
    qRegisterMetaType<tavrino::PhotoLibraryChange>();
    // One thread, so two scans cannot write to the index side by side. The scanner gets its own
    // thread count separately, through the options.
    m_scanPool.setMaxThreadCount(1);
    connect(&m_scanWatcher, &QFutureWatcher<LibraryScanner::Outcome>::finished, this, &FolderPhotoLibrary::scanDone);
    m_thumbnails = std::make_unique<ThumbnailCache>(m_options.cacheDirectory + QStringLiteral("/thumbnails"));
    m_periodicTimer = m_scheduler.repeating(m_options.rescanInterval, this, [this] { rescan(); });
    m_chosenRoot = QSettings().value(rootSettingsKey).toString();
    openRoot(m_chosenRoot);
    m_reportedStatus = authorizationStatus();
    m_reportedMissing = isLibraryRootMissing();
}

// Stops whatever could start new work, then cancels the scan and waits for it, since its progress
// callback refers to this object. The watcher is disconnected first so that scanDone() does not
// run on a library that is being taken down.
FolderPhotoLibrary::~FolderPhotoLibrary()
{
    m_settleTimer.cancel();
    m_periodicTimer.cancel();
    m_missingRootProbe.cancel();
    if (m_scanCancel)
        m_scanCancel->cancel();
    m_scanWatcher.disconnect(this);
    m_scanFuture.waitForFinished();
    // Before the thumbnail cache their decoders use goes away.
    closeRequests();
}

void FolderPhotoLibrary::closeRequests()
{
    // Each ends its open requests as cancelled.
    delete m_images;
    // The image and video requests were given a pointer to the stager, so they go before it does.
    delete m_videos;
    delete m_stager;
    // These registrations name jobs of the stager just deleted. Job numbers start again with the
    // next stager, so a kept registration could cancel a job that is not its own.
    m_writeCancellations.clear();
}

// Replaces everything that belongs to one root. It blocks until the running scan has noticed its
// cancellation, because each root's index is opened at the same path and the old scan must have
// stopped writing by then. An empty root closes the library and leaves it unavailable.
void FolderPhotoLibrary::openRoot(const QString &root)
{
    if (m_scanCancel)
        m_scanCancel->cancel();
    m_scanFuture.waitForFinished();
    m_rescanPending = false;
    m_scanning = false;
    m_missingRootProbe.cancel();
    closeRequests();
    if (m_watcher) {
        delete m_watcher;
        m_watcher = nullptr;
    }

    std::shared_ptr<PhotoIndex> index;
    if (!root.isEmpty()) {
        index = PhotoIndex::open(m_options.indexPath, root);
        if (!index)
            qCCritical(lcPhotoLibrary) << "No photo index could be opened at" << m_options.indexPath;
    }
    {
        // Until the first scan has run, assets below a mount that is away already read as such.
        const MountClassifier mounts = m_options.mountTable();
        // The mount table is read before the lock is taken, to keep that work out of the time
        // other threads wait. All four fields then change under one lock, so a view holds either
        // the old set or the new one.
        QMutexLocker lock(&m_shared->mutex);
        m_shared->index = index;
        m_shared->root = root;
        m_shared->mounts = mounts;
        m_shared->vanished = index ? VanishedMounts(index->mountPoints(), mounts) : VanishedMounts();
    }
    if (root.isEmpty() || !index) {
        setState(LibraryState::unavailable);
        return;
    }

    // The stager, both request objects and the watcher are built anew for each root; the stager
    // comes first because the other two are given it.
    m_stager = new FileStager(m_options.cacheDirectory + QStringLiteral("/staging"), root, m_scheduler, m_clock,
                              FileStager::Settings{}, this);
    const MountClassifier mounts = m_shared->view().mounts;
    m_images = new FolderImageRequests(fileResolver(), mounts, m_thumbnails.get(), m_stager, this);
    m_videos = new FolderVideoRequests(fileResolver(), mounts, m_stager, this);
    m_watcher = new QFileSystemWatcher(this);
    // A change in the parent folder usually concerns a neighbour of the library. With the root
    // "/home/a/Fotos", a new file in "/home/a" therefore causes no rescan, only a check whether
    // the root came or went.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString &path) {
        if (path == rootParent(libraryRoot()))
            rootParentChanged();
        else
            scheduleRescan();
    });
    if (const QString parent = rootParent(root); !parent.isEmpty())
        m_watcher->addPath(parent);

    takeRootState(*index);
    // Runs for an unreadable root too; scanDone() then finds it unreadable and keeps the library
    // marked as missing.
    startScan();
}

// Opens another root and tells listeners that their earlier answers no longer hold. The same root
// returns early, so open requests and a running scan are left alone.
void FolderPhotoLibrary::switchRoot(const QString &root)
{
    const QString before = libraryRoot();
    if (root == before)
        return;
    openRoot(root);
    if (before.isEmpty())
        return;
    // What was asked of the old folder may read differently now; the new folder's assets follow
    // as its scan finds them.
    PhotoLibraryChange change;
    change.collectionsChanged = true;
    change.libraryReplaced = true;
    emit libraryDidChange(change);
}

void FolderPhotoLibrary::takeRootState(const PhotoIndex &index)
{
    if (canList(libraryRoot())) {
        // An index completed by an earlier scan makes the library ready at once, before the new
        // scan has run; otherwise it stays in the indexing state until one completes it.
        setState(index.isComplete() ? LibraryState::ready : LibraryState::indexing);
        return;
    }
    markRootMissing();
}

// Marks the library unavailable but keeps the index, the requests and the watcher, so that it can
// go on with them once the folder is back. The probe is started only when none is active, so
// repeated calls do not push its next look further away.
void FolderPhotoLibrary::markRootMissing()
{
    setState(LibraryState::unavailable);
    // A drive plugged in again sends no notification of its own.
    if (!m_missingRootProbe.isActive()) {
        m_missingRootProbe = m_scheduler.repeating(m_options.missingRootProbeInterval, this,
                                                   [this] { lookForMissingRoot(); });
    }
}

// Called by the probe timer and on a change in the parent folder. While the folder cannot be
// listed it only reports a change of status; once it can, the library takes up its index again and
// rescans for what changed meanwhile.
void FolderPhotoLibrary::lookForMissingRoot()
{
    const Shared::View view = m_shared->view();
    if (!view.index || !canList(view.root)) {
        // A drive plugged in again may bring the folder back closed to us.
        reportStatus();
        return;
    }
    qCInfo(lcPhotoLibrary) << "Library folder is back:" << view.root;
    // Cancelled before the state is taken: if the folder vanishes again in between,
    // takeRootState() ends in markRootMissing(), which must find no active probe in order to start
    // a new one.
    m_missingRootProbe.cancel();
    takeRootState(*view.index);
    reportStatus();
    rescan();
}

// With the probe active the folder was away, so this may be its return; otherwise it may have just
// gone. A folder that can still be listed means the change was about something else.
void FolderPhotoLibrary::rootParentChanged()
{
    if (m_missingRootProbe.isActive()) {
        lookForMissingRoot();
        return;
    }
    const Shared::View view = m_shared->view();
    if (!view.index || canList(view.root))
        return;
    qCInfo(lcPhotoLibrary) << "Library folder is gone:" << view.root;
    markRootMissing();
    reportStatus();
}

// Emits the status signal also when only the missing flag changed. Deleting a folder that was
// closed to us leaves the status at denied but turns missing from false to true, and listeners
// need to hear of that.
void FolderPhotoLibrary::reportStatus()
{
    const AuthorizationStatus status = authorizationStatus();
    const bool missing = isLibraryRootMissing();
    if (status == m_reportedStatus && missing == m_reportedMissing)
        return;
    // Stored before the signal, so that a listener whose handler leads back here finds nothing new
    // and the signal does not repeat.
    m_reportedStatus = status;
    m_reportedMissing = missing;
    emit authorizationStatusChanged(status);
}

// Tested on the file system at each call instead of being cached. A missing folder reads as denied
// as well; isLibraryRootMissing() tells the two apart.
AuthorizationStatus FolderPhotoLibrary::authorizationStatus() const
{
    const QString root = libraryRoot();
    if (root.isEmpty())
        return AuthorizationStatus::notDetermined;
    return canList(root) ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
}

bool FolderPhotoLibrary::isLibraryRootMissing() const
{
    return isMissing(libraryRoot());
}

QString FolderPhotoLibrary::libraryRoot() const
{
    return m_shared->view().root;
}

// The folder the user chose, as stored in the settings. It is empty while a root from
// useLibraryRootUnlessChosen() is open, so it can differ from libraryRoot().
QString FolderPhotoLibrary::chosenLibraryRoot() const
{
    return m_chosenRoot;
}

// Stores the choice and opens it. Choosing the folder that is already open does not reopen it but
// rescans, and an empty path clears the choice and closes the library. The returned value is
// current because reportStatus() has just refreshed it.
AuthorizationStatus FolderPhotoLibrary::setLibraryRoot(const QString &path)
{
    const QString root = path.isEmpty() ? QString() : normalisedRoot(path);
    m_chosenRoot = root;
    QSettings().setValue(rootSettingsKey, root);
    if (root != libraryRoot())
        switchRoot(root);
    else
        rescan();
    reportStatus();
    return m_reportedStatus;
}

// Opens a fallback root without storing it, so the settings still say that nothing was chosen and
// a later choice by the user takes precedence.
void FolderPhotoLibrary::useLibraryRootUnlessChosen(const QString &path)
{
    if (!m_chosenRoot.isEmpty() || path.isEmpty())
        return;
    switchRoot(normalisedRoot(path));
    reportStatus();
}

LibraryState FolderPhotoLibrary::state() const
{
    return m_state;
}

void FolderPhotoLibrary::setState(LibraryState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// Any number of calls during a scan set the same flag and so lead to one more scan, which
// scanDone() starts. That scan is needed because the running one may already have passed the
// folder that changed.
void FolderPhotoLibrary::rescan()
{
    if (isScanning()) {
        m_rescanPending = true;
        return;
    }
    startScan();
}

// Each new change restarts the delay, so copying many files into a folder ends in one rescan after
// the last of them instead of one for each file.
void FolderPhotoLibrary::scheduleRescan()
{
    m_settleTimer.cancel();
    m_settleTimer = m_scheduler.singleShot(m_options.changeSettleDelay, this, [this] { rescan(); });
}

void FolderPhotoLibrary::startScan()
{
    const Shared::View view = m_shared->view();
    if (!view.index || view.root.isEmpty())
        return;
    // Replacing the source gives up the means to cancel the scan before it, so this must be
    // reached only when no scan is running. rescan(), openRoot() and scanDone() see to that.
    m_scanCancel = std::make_unique<CancelSource>();
    const CancelToken token = m_scanCancel->token();
    const qint64 nowMs = m_clock.now().toMSecsSinceEpoch();
    const int threads = m_options.scanThreads;
    const MountTableProvider mountTable = m_options.mountTable;
    QPointer<FolderPhotoLibrary> self(this);
    // The scan calls this from its worker thread; the queued call moves the signal to the
    // library's own thread.
    auto progress = [self](int examined, int found) {
        QMetaObject::invokeMethod(
            self,
            [self, examined, found] {
                if (self)
                    emit self->scanProgress(examined, found);
            },
            Qt::QueuedConnection);
    };
    // The view is captured by value, which keeps the index open for the whole scan. The mount
    // table function goes along so that the scanner can read the mounts itself.
    m_scanFuture = QtConcurrent::run(&m_scanPool, [view, nowMs, token, progress, threads, mountTable] {
        return LibraryScanner::scan(view.root, *view.index, nowMs, token, progress, threads, mountTable);
    });
    // The watcher reports the end through the event loop, even for a future that has already
    // finished, so scanDone() cannot run before the scanning flag is set below.
    m_scanWatcher.setFuture(m_scanFuture);
    m_scanning = true;
}

// Takes over a finished scan on the library's thread: mounts first, then watches, state and
// signals. A cancelled scan changes and reports nothing, but a rescan asked for meanwhile still
// starts at the end.
void FolderPhotoLibrary::scanDone()
{
    m_scanning = false;
    const LibraryScanner::Outcome outcome = m_scanFuture.result();
    if (!outcome.cancelled) {
        // Kept from before the new mounts are adopted, so that the reach of each file can be
        // compared across the change.
        const Shared::View before = m_shared->view();
        adoptMounts(outcome.mounts, outcome.vanished);
        const Shared::View view = m_shared->view();
        if (!view.index) {
            setState(LibraryState::unavailable);
        } else if (!outcome.rootReadable || !canList(view.root)) {
            // Also a folder that went while the scan listed it.
            markRootMissing();
        } else {
            watchDirectories(outcome.directories);
            PhotoLibraryChange change = outcome.change;
            if (!sameMounts(before.mounts, view.mounts) || before.vanished != view.vanished) {
                // A share mounted or unmounted below the root moves files, it does not change them.
                for (const IndexRecord &record : view.index->loadAll()) {
                    // Hidden records are not assets for the caller, and added ones are already
                    // announced as new.
                    if (!record.isVisible() || change.added.contains(record.id))
                        continue;
                    const QString path = view.root + QLatin1Char('/') + record.id;
                    // If a share mounted at "Reise" below the root goes away, "Reise/a.jpg" turns
                    // from remote to disconnected and is listed here, though the file's own data
                    // did not change. The last test keeps an identifier from being listed twice.
                    if (before.reach(path) != view.reach(path) && !change.availabilityChanged.contains(record.id)) {
                        change.availabilityChanged.append(record.id);
                    }
                }
            }
            // Set before the change signal, so a listener that asks for the state while handling
            // the change gets the new one.
            setState(view.index->isComplete() ? LibraryState::ready : LibraryState::indexing);
            if (!change.isEmpty())
                emit libraryDidChange(change);
        }
        reportStatus();
        emit scanFinished();
    }
    if (m_rescanPending) {
        m_rescanPending = false;
        startScan();
    }
}

// The request objects were given mounts of their own when they were created, so new ones have to
// be passed on to them as well as stored for the queries. The lock is released before that.
void FolderPhotoLibrary::adoptMounts(const MountClassifier &mounts, const VanishedMounts &vanished)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->mounts = mounts;
        m_shared->vanished = vanished;
    }
    if (m_images)
        m_images->setMounts(mounts);
    if (m_videos)
        m_videos->setMounts(mounts);
}

// Brings the watcher in line with the folders the scan found by removing and adding only the
// differences. Folders come relative to the root, with an empty string for the root itself: for
// "/home/a/Fotos", "" and "2023" become "/home/a/Fotos" and "/home/a/Fotos/2023", and the parent
// "/home/a" is added.
void FolderPhotoLibrary::watchDirectories(const QStringList &directories)
{
    if (!m_watcher)
        return;
    const QString root = libraryRoot();
    QStringList wanted;
    wanted.reserve(directories.size() + 1);
    for (const QString &dir : directories)
        wanted.append(dir.isEmpty() ? root : root + QLatin1Char('/') + dir);
    if (const QString parent = rootParent(root); !parent.isEmpty())
        wanted.append(parent);
    // Taken from the watcher and not from an own list, because it drops a directory that is
    // deleted. One created again under the same name is therefore found unwatched and added anew.
    const QStringList watched = m_watcher->directories();
    const QSet<QString> wantedSet(wanted.cbegin(), wanted.cend());
    const QSet<QString> watchedSet(watched.cbegin(), watched.cend());
    QStringList stale;
    for (const QString &path : watched) {
        if (!wantedSet.contains(path))
            stale.append(path);
    }
    if (!stale.isEmpty())
        m_watcher->removePaths(stale);
    QStringList added;
    for (const QString &path : wanted) {
        if (!watchedSet.contains(path))
            added.append(path);
    }
    if (!added.isEmpty()) {
        // Beyond the system's watch limit the periodic rescan still finds every change.
        const QStringList failed = m_watcher->addPaths(added);
        if (!failed.isEmpty())
            qCInfo(lcPhotoLibrary) << "Not watching" << failed.size() << "folders; relying on periodic rescans";
    }
}

// The resolver holds the shared state weakly, so a request that outlives the library gets no files
// instead of keeping the index open. Each call takes a fresh view and so follows a change of root
// or mounts.
AssetFileResolver FolderPhotoLibrary::fileResolver() const
{
    std::weak_ptr<Shared> weak = m_shared;
    return [weak](const QString &localIdentifier) -> std::optional<AssetFiles> {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return std::nullopt;
        const Shared::View view = shared->view();
        if (!view.index)
            return std::nullopt;
        const std::optional<IndexRecord> record = view.index->record(localIdentifier);
        if (!record || !record->isVisible())
            return std::nullopt;
        AssetFiles files;
        files.filePath = view.root + QLatin1Char('/') + record->id;
        files.fileSize = record->size;
        files.sparse = record->sparse;
        if (!record->pairedClip.isEmpty())
            files.pairedVideoPath = view.root + QLatin1Char('/') + record->pairedClip;
        files.embeddedVideoOffset = record->metadata.embeddedVideoOffset;
        files.embeddedVideoLength = record->metadata.embeddedVideoLength;
        files.disconnected = view.vanished.covers(files.filePath);
        return files;
    };
}

// False for placeholders, remote files and files on a mount that is away. The sparse flag is
// tested first because a placeholder lies on a local mount while its data does not.
bool FolderPhotoLibrary::isLocal(const QString &relativePath, bool sparse) const
{
    if (sparse)
        return false;
    const Shared::View view = m_shared->view();
    return view.reach(view.root + QLatin1Char('/') + relativePath) == Reach::local;
}

PhotoAsset FolderPhotoLibrary::toAsset(const IndexRecord &record) const
{
    const MediaMetadata &metadata = record.metadata;
    PhotoAsset asset;
    asset.localIdentifier = record.id;
    asset.mediaType = metadata.mediaType;
    asset.mediaSubtypes = record.subtypes;
    asset.creationDate = metadata.creationDate;
    asset.location = metadata.location;
    asset.isFavorite = metadata.favorite;
    asset.pixelWidth = metadata.pixelWidth;
    asset.pixelHeight = metadata.pixelHeight;
    // Zero for everything but videos, even where the metadata holds a duration.
    asset.duration = metadata.mediaType == MediaType::video ? metadata.duration : 0.0;
    const bool local = isLocal(record.id, record.sparse);
    asset.resources.append({record.id,
                            metadata.mediaType == MediaType::video ? ResourceType::video : ResourceType::photo,
                            record.name, local});
    if (!record.pairedClip.isEmpty()) {
        // Carries the asset's identifier and not the clip's path, since writeResource() looks up
        // the asset and finds the clip by the resource type. The clip's own place decides whether
        // it is local, as the record's sparse flag describes the main file.
        asset.resources.append({record.id, ResourceType::pairedVideo, PathNames::fileName(record.pairedClip),
                                isLocal(record.pairedClip, false)});
    } else if (metadata.embeddedVideoLength > 0) {
        // An embedded clip has no file name, so one is made: "IMG_1.jpg" offers "IMG_1.mp4". It
        // shares the main file's availability because it lies inside it.
        asset.resources.append(
            {record.id, ResourceType::pairedVideo, PathNames::stem(record.name) + QStringLiteral(".mp4"), local});
    }
    return asset;
}

QList<PhotoAsset> FolderPhotoLibrary::toAssets(const QList<IndexRecord> &records) const
{
    QList<PhotoAsset> assets;
    assets.reserve(records.size());
    for (const IndexRecord &record : records)
        assets.append(toAsset(record));
    return assets;
}

qint64 FolderPhotoLibrary::recentSinceMs() const
{
    return m_clock.now().addDays(-SmartAlbums::recentDays).toMSecsSinceEpoch();
}

QList<PhotoAsset> FolderPhotoLibrary::fetchAssets(const QStringList &localIdentifiers) const
{
    const Shared::View view = m_shared->view();
    if (!view.index || localIdentifiers.isEmpty())
        return {};
    // Drops repeated identifiers and keeps the first of each: "b", "a", "b" is looked up as "b",
    // "a".
    QStringList unique;
    QSet<QString> seen;
    for (const QString &id : localIdentifiers) {
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    }
    return toAssets(view.index->byIdentifiers(unique));
}

QList<PhotoAsset> FolderPhotoLibrary::fetchAssetsInDateRanges(const QList<DateRange> &ranges,
                                                              const AssetFilter &filter) const
{
    const Shared::View view = m_shared->view();
    if (!view.index)
        return {};
    return toAssets(view.index->inDateRanges(ranges, filter));
}

std::optional<PhotoAsset> FolderPhotoLibrary::oldestDatedAsset() const
{
    const Shared::View view = m_shared->view();
    if (!view.index)
        return std::nullopt;
    const std::optional<IndexRecord> record = view.index->oldestDated();
    if (!record)
        return std::nullopt;
    return toAsset(*record);
}

QList<PhotoResource> FolderPhotoLibrary::assetResources(const QString &localIdentifier) const
{
    const std::optional<PhotoAsset> asset = fetchAsset(localIdentifier);
    return asset ? asset->resources : QList<PhotoResource>();
}

QList<PhotoCollection> FolderPhotoLibrary::topLevelUserCollections() const
{
    const Shared::View view = m_shared->view();
    if (!view.index)
        return {};
    QList<CollectionTree::DirectoryCount> counts;
    for (const PhotoIndex::DirectoryCount &count : view.index->directoryCounts())
        counts.append({count.dir, count.count});
    return CollectionTree::build(counts, QFileInfo(view.root).fileName());
}

QList<PhotoCollection> FolderPhotoLibrary::smartAlbums() const
{
    const Shared::View view = m_shared->view();
    if (!view.index)
        return {};
    QList<PhotoCollection> albums;
    const qint64 since = recentSinceMs();
    for (const SmartAlbumInfo &info : SmartAlbums::all()) {
        const int count = view.index->smartAlbumCount(info.album, since);
        // Empty smart albums are left out of the list, yet fetchCollection() still returns one by
        // its identifier, with a count of 0.
        if (count > 0)
            albums.append({SmartAlbums::identifier(info.album), info.title, CollectionKind::smartAlbum, count, {}});
    }
    return albums;
}

namespace {

// Searches depth first, each collection before its children. The pointer leads into the list
// passed in, so that list must outlive it; fetchCollection() keeps the tree in a local variable
// and returns a copy.
const PhotoCollection *findCollection(const QList<PhotoCollection> &collections, const QString &identifier)
{
    for (const PhotoCollection &collection : collections) {
        if (collection.localIdentifier == identifier)
            return &collection;
        if (const PhotoCollection *found = findCollection(collection.children, identifier))
            return found;
    }
    return nullptr;
}

} // namespace

std::optional<PhotoCollection> FolderPhotoLibrary::fetchCollection(const QString &collectionIdentifier) const
{
    const Shared::View view = m_shared->view();
    if (!view.index)
        return std::nullopt;
    if (const auto smart = SmartAlbums::fromIdentifier(collectionIdentifier)) {
        return PhotoCollection{collectionIdentifier,
                               SmartAlbums::title(*smart),
                               CollectionKind::smartAlbum,
                               view.index->smartAlbumCount(*smart, recentSinceMs()),
                               {}};
    }
    const QList<PhotoCollection> tree = topLevelUserCollections();
    if (const PhotoCollection *found = findCollection(tree, collectionIdentifier))
        return *found;
    // Not in the tree: an album whose folder still exists but holds no assets any more is empty;
    // one whose folder is gone is gone.
    if (const auto dir = CollectionTree::albumDirectory(collectionIdentifier); dir && view.index->hasDirectory(*dir)) {
        // An empty directory is the root itself, which is titled with the name of the library
        // folder.
        const QString title = dir->isEmpty() ? QFileInfo(view.root).fileName() : PathNames::fileName(*dir);
        return PhotoCollection{collectionIdentifier, title, CollectionKind::album, 0, {}};
    }
    if (const auto dir = CollectionTree::folderDirectory(collectionIdentifier); dir && view.index->hasDirectory(*dir))
        return PhotoCollection{collectionIdentifier, PathNames::fileName(*dir), CollectionKind::folder, 0, {}};
    return std::nullopt;
}

// No value means that there is no such collection; an empty list means that it exists but has no
// matching assets. The sort applies to albums only: smart albums keep the order the index gives.
std::optional<QList<PhotoAsset>> FolderPhotoLibrary::fetchCollectionAssets(const QString &collectionIdentifier,
                                                                           const AssetFilter &filter,
                                                                           AssetSort sort) const
{
    const Shared::View view = m_shared->view();
    if (!view.index)
        return std::nullopt;
    if (const auto smart = SmartAlbums::fromIdentifier(collectionIdentifier))
        return toAssets(view.index->inSmartAlbum(*smart, filter, recentSinceMs()));
    if (const auto dir = CollectionTree::albumDirectory(collectionIdentifier)) {
        if (!view.index->hasDirectory(*dir))
            return std::nullopt;
        QList<IndexRecord> records = view.index->inDirectory(*dir, filter);
        if (sort == AssetSort::collectionOrder) {
            std::sort(records.begin(), records.end(), [](const IndexRecord &a, const IndexRecord &b) {
                return CollectionTree::naturalLess(a.name, b.name);
            });
        } else {
            // Oldest first, undated last, equal dates by identifier. Assets dated 2020 and 2019
            // and one without a date come out as 2019, 2020, undated. The identifier makes the
            // order the same on each call, which std::sort alone does not promise for equal
            // elements.
            std::sort(records.begin(), records.end(), [](const IndexRecord &a, const IndexRecord &b) {
                const auto &da = a.metadata.creationDate;
                const auto &db = b.metadata.creationDate;
                if (da.has_value() != db.has_value())
                    return da.has_value();
                if (da && *da != *db)
                    return *da < *db;
                return a.id < b.id;
            });
        }
        return toAssets(records);
    }
    if (const auto dir = CollectionTree::folderDirectory(collectionIdentifier)) {
        if (!view.index->hasDirectory(*dir))
            return std::nullopt;
        // Folders hold albums and other folders, not assets of their own.
        return QList<PhotoAsset>();
    }
    return std::nullopt;
}

ImageRequestID FolderPhotoLibrary::requestImage(const PhotoAsset &asset, QSize targetSize, ContentMode contentMode,
                                                const ImageRequestOptions &options, ImageResultHandler handler)
{
    if (!m_images) {
        handler(QImage(), noLibraryInfo());
        return invalidImageRequestID;
    }
    return m_images->requestImage(asset, targetSize, contentMode, options, std::move(handler));
}

ImageRequestID FolderPhotoLibrary::requestPlayerItem(const PhotoAsset &asset, const VideoRequestOptions &options,
                                                     VideoResultHandler handler)
{
    if (!m_videos)
        return noLibraryVideo(handler);
    return m_videos->requestPlayerItem(asset, options, std::move(handler));
}

ImageRequestID FolderPhotoLibrary::requestVideo(const PhotoAsset &asset, const VideoRequestOptions &options,
                                                VideoResultHandler handler)
{
    if (!m_videos)
        return noLibraryVideo(handler);
    return m_videos->requestVideo(asset, options, std::move(handler));
}

void FolderPhotoLibrary::cancelImageRequest(ImageRequestID requestID)
{
    // The number does not say which kind of request it stands for, so both are told.
    if (m_images)
        m_images->cancel(requestID);
    if (m_videos)
        m_videos->cancel(requestID);
}

// Picks the file or byte range for the resource type, checks that it may be read, and hands the
// copying to the stager. Refusals found here reach the completion through the event queue, so the
// caller does not get them while still inside this call.
void FolderPhotoLibrary::writeResource(const PhotoResource &resource, const QString &filePath,
                                       const ResourceWriteOptions &options, ResourceWriteCompletion completion,
                                       CancelToken token)
{
    const auto fail = [this, completion](const PhotoError &error) {
        QMetaObject::invokeMethod(
            this, [completion, error] { completion(error); }, Qt::QueuedConnection);
    };
    const std::optional<AssetFiles> files = fileResolver()(resource.assetLocalIdentifier);
    if (!files || !m_stager) {
        fail(noResourceError());
        return;
    }
    // Checked before the remote test, because a file on a vanished mount may not count as remote
    // any more and would go on to the stager.
    if (files->disconnected) {
        fail(storageNotConnectedError());
        return;
    }
    ResourceWriter::Source source;
    QString readPath = files->filePath;
    bool sparse = files->sparse;
    switch (resource.type) {
    case ResourceType::photo:
    case ResourceType::video:
    case ResourceType::fullSizePhoto:
    case ResourceType::fullSizeVideo:
        source.filePath = files->filePath;
        break;
    case ResourceType::pairedVideo:
        if (!files->pairedVideoPath.isEmpty()) {
            source.filePath = files->pairedVideoPath;
            readPath = files->pairedVideoPath;
            // The flag was read from the main file and says nothing about the separate clip.
            sparse = false;
        } else if (files->embeddedVideoLength > 0) {
            source.filePath = files->filePath;
            // Only the clip's range is copied: with offset 3000000 and length 1500000, bytes
            // 3000000 to 4499999 of the image file.
            source.offset = files->embeddedVideoOffset;
            source.length = files->embeddedVideoLength;
        } else {
            fail(noResourceError());
            return;
        }
        break;
    }
    // Tested on the file that is actually read, which for a separate clip is not the asset's main
    // file.
    const bool remote = sparse || m_shared->view().mounts.isOnRemoteMount(readPath);
    if (remote && !options.networkAccessAllowed) {
        fail(notLocalError());
        return;
    }
    FileStager::Progress progress;
    if (options.progressHandler) {
        progress = [handler = options.progressHandler](qint64 copied, qint64 total, bool &stop) {
            // 512 of 2048 bytes report 0.25; an unknown or zero total reports 0 instead of
            // dividing by it.
            handler(total > 0 ? double(copied) / double(total) : 0.0, std::nullopt, stop);
        };
    }
    // Numbered by the library, not by the stager: a new folder's stager counts from the start.
    const quint64 write = m_nextWrite++;
    QPointer<FolderPhotoLibrary> self(this);
    const FileStager::JobID id = m_stager->write(
        source, filePath, remote, std::move(progress),
        [self, write, completion](const QString &, const std::optional<PhotoError> &error) {
            // The write is over, so its cancel registration goes. The completion below runs even
            // when the library no longer exists.
            if (self)
                self->m_writeCancellations.erase(write);
            completion(error);
        });
    // A token that can never be cancelled needs no registration.
    if (token.stopToken().stop_possible()) {
        QPointer<FileStager> stager = m_stager;
        // The token may be cancelled on another thread, so the cancellation is queued to the
        // stager's. A change of root can delete the stager before the call arrives, hence the
        // check on delivery.
        m_writeCancellations.emplace(write, token.onCancel([stager, id] {
            QMetaObject::invokeMethod(
                stager,
                [stager, id] {
                    if (stager)
                        stager->cancel(id);
                },
                Qt::QueuedConnection);
        }));
    }
}

} // namespace tavrino
