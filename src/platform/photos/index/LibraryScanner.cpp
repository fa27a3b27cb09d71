// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/index/LibraryScanner.h"

#include "platform/photos/PhotosLogging.h"
#include "platform/photos/index/DirectoryWalker.h"
#include "platform/photos/index/PathNames.h"
#include "platform/photos/index/PhotoIndex.h"
#include "platform/photos/metadata/ImageMetadataReader.h"
#include "platform/photos/metadata/MediaProbe.h"

#include <QCollator>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>

namespace tavrino {

namespace {

// A cloud-sync placeholder announces its size but holds (almost) no blocks.
bool isSparse(const DirectoryWalker::Entry &entry)
{
    // A file of 1048576 bytes with 4096 allocated is sparse, as 32768 is less than its size. With
    // 131072 allocated, exactly one eighth, it is not. Files under 65536 bytes are not judged.
    return entry.size >= 64 * 1024 && entry.allocatedBytes * 8 < entry.size;
}

PhotoIndex::Signature signatureOf(const DirectoryWalker::Entry &entry)
{
    // The change time and inode also catch a file that was replaced while keeping its size and
    // modification time.
    return {entry.size, entry.mtimeNs, entry.ctimeNs, entry.inode};
}

QString stemOf(const QString &name)
{
    return PathNames::stem(name).toCaseFolded();
}

bool isSidecarName(const QString &name)
{
    return name.endsWith(QLatin1String(".xmp"), Qt::CaseInsensitive);
}

// Both pointers lead into the walker's file list, which must stay alive and unchanged while the
// work runs.
struct Work
{
    const DirectoryWalker::Entry *entry = nullptr;
    const DirectoryWalker::Entry *sidecar = nullptr;
    MediaReading reading;
};

// The sidecar of "IMG_1.JPG" is "IMG_1.JPG.xmp" or "IMG_1.xmp" (both spellings are in use).
QHash<QString, const DirectoryWalker::Entry *> sidecarsByKey(const QList<DirectoryWalker::Entry> &files)
{
    QHash<QString, const DirectoryWalker::Entry *> sidecars;
    for (const DirectoryWalker::Entry &entry : files) {
        // The key is the path without ".xmp", case folded: "a/IMG_1.JPG.xmp" is stored under
        // "a/img_1.jpg".
        if (isSidecarName(entry.name))
            sidecars.insert((entry.dir + QLatin1Char('/') + entry.name.chopped(4)).toCaseFolded(), &entry);
    }
    return sidecars;
}

const DirectoryWalker::Entry *sidecarFor(const QHash<QString, const DirectoryWalker::Entry *> &sidecars,
                                         const DirectoryWalker::Entry &entry)
{
    if (sidecars.isEmpty())
        return nullptr;
    const QString dirKey = entry.dir + QLatin1Char('/');
    // The full name is tried before the stem, so "IMG_1.JPG.xmp" wins over "IMG_1.xmp". The latter
    // can serve several files of that stem.
    if (auto it = sidecars.constFind((dirKey + entry.name).toCaseFolded()); it != sidecars.cend())
        return *it;
    if (auto it = sidecars.constFind((dirKey + PathNames::stem(entry.name)).toCaseFolded()); it != sidecars.cend())
        return *it;
    return nullptr;
}

PhotoIndex::FileState stateOf(const DirectoryWalker::Entry &entry, const DirectoryWalker::Entry *sidecar)
{
    return {entry.size, entry.mtimeNs, sidecar ? sidecar->size : 0, sidecar ? sidecar->mtimeNs : 0, isSparse(entry)};
}

// Whether the listing shows every indexed and every refused file just as the index remembers it,
// and nothing more: then there is nothing to read, pair or compare, and the records need not be
// loaded at all.
bool listingUnchanged(const QList<DirectoryWalker::Entry> &files,
                      const QHash<QString, const DirectoryWalker::Entry *> &sidecars,
                      const QHash<QString, PhotoIndex::FileState> &known,
                      const QHash<QString, PhotoIndex::Signature> &rejected)
{
    qsizetype knownSeen = 0;
    qsizetype rejectedSeen = 0;
    for (const DirectoryWalker::Entry &entry : files) {
        if (isSidecarName(entry.name))
            continue;
        if (auto state = known.constFind(entry.id); state != known.cend()) {
            // The state includes the sidecar and the sparse flag, so an edited sidecar or a
            // placeholder that was filled also counts as a change.
            if (*state != stateOf(entry, sidecarFor(sidecars, entry)))
                return false;
            ++knownSeen;
        } else if (auto signature = rejected.constFind(entry.id);
                   signature != rejected.cend() && *signature == signatureOf(entry)) {
            ++rejectedSeen;
        } else {
            return false;
        }
    }
    // The loop cannot notice files that are gone, but the counts can: with 10 files known and 9
    // listed, all 9 match and 9 still differs from 10.
    return knownSeen == known.size() && rejectedSeen == rejected.size();
}

// Live Photo pairing, panoramas, screenshots and selfies: what depends on more than one file or
// on rules over the read metadata.
void deriveFields(QHash<QString, IndexRecord> &records)
{
    QHash<QString, QList<IndexRecord *>> byDirectory;
    for (IndexRecord &record : records) {
        // Records taken over from the index bring their old pairing along. Without this reset, a
        // clip whose still was deleted would keep its owner and stay hidden.
        record.pairedClip.clear();
        record.owner.clear();
        record.subtypes = {};
        // The groups hold pointers into the hash, so no record may be added or removed while they
        // are in use.
        byDirectory[record.dir].append(&record);
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (QList<IndexRecord *> &group : byDirectory) {
        // Hash order is arbitrary, and the pairing below depends on order. Sorting gives the same
        // pairs on each scan.
        std::sort(group.begin(), group.end(), [&](const IndexRecord *a, const IndexRecord *b) {
            const int order = collator.compare(a->name, b->name);
            return order != 0 ? order < 0 : a->name < b->name;
        });
        QHash<QString, IndexRecord *> clipsByStem;
        for (IndexRecord *record : group) {
            const MediaMetadata &metadata = record->metadata;
            // A duration of 0 is left out, so a clip of unknown length is not hidden behind a
            // still.
            if (metadata.mediaType == MediaType::video && metadata.duration > 0.0
                && metadata.duration <= LibraryScanner::livePhotoClipLimit) {
                // When two clips share a stem, the later one in name order replaces the earlier.
                clipsByStem.insert(stemOf(record->name), record);
            }
        }
        for (IndexRecord *record : group) {
            const MediaMetadata &metadata = record->metadata;
            if (metadata.mediaType != MediaType::image)
                continue;
            // A still with its own embedded video takes no separate clip, which leaves that clip
            // free for another still of the same stem.
            if (metadata.embeddedVideoLength > 0) {
                record->subtypes |= MediaSubtype::photoLive;
            } else if (IndexRecord *clip = clipsByStem.value(stemOf(record->name)); clip && clip->owner.isEmpty()) {
                // The first still in name order gets the clip. With IMG_1.HEIC, IMG_1.JPG and
                // IMG_1.MOV, the HEIC is paired and the JPG stays an ordinary photo, because the
                // clip then has an owner.
                clip->owner = record->id;
                record->pairedClip = clip->id;
                record->subtypes |= MediaSubtype::photoLive;
            }
            const int longSide = std::max(metadata.pixelWidth, metadata.pixelHeight);
            const int shortSide = std::min(metadata.pixelWidth, metadata.pixelHeight);
            // 8000 by 4000 counts as a panorama and 4032 by 3024 does not. The test for a positive
            // short side keeps images of unknown size, 0 by 0, from passing.
            if (metadata.panoramaTagged || (shortSide > 0 && longSide >= 2 * shortSide))
                record->subtypes |= MediaSubtype::photoPanorama;
        }
    }
    for (IndexRecord &record : records) {
        // All three signs are required, so a camera picture that merely has such a name is not
        // marked.
        record.screenshot = record.metadata.format == QLatin1String("png") && record.metadata.cameraMake.isEmpty()
            && LibraryScanner::looksLikeScreenshotName(record.name);
        record.selfie = LibraryScanner::looksLikeFrontCamera(record.metadata.lensModel);
    }
}

} // namespace

bool LibraryScanner::looksLikeScreenshotName(const QString &fileName)
{
    // Anchored at the start: "Screenshot_1.png" matches and "my screenshot.png" does not.
    static const QRegularExpression pattern(
        QStringLiteral("^(screenshot|screen shot|bildschirmfoto|bildschirmaufnahme)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(fileName).hasMatch();
}

bool LibraryScanner::looksLikeFrontCamera(const QString &lensModel)
{
    return lensModel.contains(QLatin1String("front"), Qt::CaseInsensitive)
        || lensModel.contains(QLatin1String("frontkamera"), Qt::CaseInsensitive)
        || lensModel.contains(QLatin1String("selfie"), Qt::CaseInsensitive);
}

// Lists the tree, reuses what the index knows about unchanged files, probes the rest in parallel,
// derives the fields that depend on several files, and writes the difference in a single update.
// Paths on mounts that are away are held: their records, refusals and directories stay as they
// were. Until finish() runs, the index is only read, so an early return leaves it untouched.
LibraryScanner::Outcome LibraryScanner::scan(const QString &root, PhotoIndex &index, qint64 nowMs,
                                             const CancelToken &token, const ProgressHandler &progress, int threads,
                                             const MountTableProvider &mountTable)
{
    ImageMetadataReader::initialize();
    const MountTableProvider readMounts = mountTable ? mountTable : MountTableProvider(&MountClassifier::current);
    const QStringList remembered = index.mountPoints();
    Outcome outcome;
    outcome.mounts = readMounts();
    outcome.vanished = VanishedMounts(remembered, outcome.mounts);
    DirectoryWalker::Result listing = DirectoryWalker::walk(root, token);
    outcome.rootReadable = listing.rootReadable;
    outcome.directories = listing.directories;
    // A failed or partial listing must not go further, since each file missing from it would be
    // deleted from the index.
    if (!listing.rootReadable || token.isCancelled()) {
        outcome.cancelled = token.isCancelled();
        return outcome;
    }
    // A mount that went or came while the tree was listed may have shown its empty mount point:
    // what was away at either reading is kept as it was.
    const VanishedMounts awayBefore = outcome.vanished;
    outcome.mounts = readMounts();
    outcome.vanished = VanishedMounts(remembered, outcome.mounts);
    const VanishedMounts held = awayBefore.united(outcome.vanished);
    const QString rootPrefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    const auto isHeld = [&](const QString &relativePath) {
        // Mounts are compared by absolute path, so the relative path is joined to the root first;
        // an empty one stands for the root itself.
        return !held.isEmpty() && held.covers(relativePath.isEmpty() ? root : rootPrefix + relativePath);
    };

    // Decides how new files are dated below, and rules out the shortcut for an unchanged listing.
    const bool initialScan = !index.isComplete();
    const QHash<QString, PhotoIndex::Signature> rejectedBefore = index.loadRejected();
    const auto sidecars = sidecarsByKey(listing.files);
    const auto finish = [&](PhotoIndex::Update &update, const QStringList &directories) {
        update.directories = directories;
        update.mountPoints = VanishedMounts::toRemember(remembered, outcome.mounts, root);
        update.markComplete = true;
        outcome.written = index.apply(update);
        // When the write fails, the change is emptied, so callers are not told of assets that the
        // index does not hold.
        if (!outcome.written) {
            qCWarning(lcPhotoScanner) << "Writing the photo index failed";
            outcome.change = {};
        }
        return outcome;
    };
    // With a mount away, its files are missing from the listing though their records must stay, so
    // the plain comparison would not be valid.
    if (!initialScan && held.isEmpty()) {
        const QHash<QString, PhotoIndex::FileState> known = index.loadFileStates();
        if (listingUnchanged(listing.files, sidecars, known, rejectedBefore)) {
            if (progress)
                progress(int(known.size()), int(known.size()));
            // No records are touched here; just the directories, the mount points and the
            // completion mark are written.
            PhotoIndex::Update update;
            return finish(update, listing.directories);
        }
    }
    const QHash<QString, IndexRecord> before = index.loadAll();

    // Will hold the complete new state of the library. Held records go in first, and the loop over
    // the listing skips their paths, so they are not overwritten.
    QHash<QString, IndexRecord> after;
    for (const IndexRecord &record : before) {
        if (isHeld(record.id))
            after.insert(record.id, record);
    }
    QList<Work> work;
    QSet<QString> stillRejected;
    for (const DirectoryWalker::Entry &entry : listing.files) {
        if (isSidecarName(entry.name) || isHeld(entry.id))
            continue;
        const DirectoryWalker::Entry *sidecar = sidecarFor(sidecars, entry);
        const qint64 sidecarSize = sidecar ? sidecar->size : 0;
        const qint64 sidecarMtime = sidecar ? sidecar->mtimeNs : 0;
        if (auto known = before.constFind(entry.id); known != before.cend()) {
            // An unchanged file keeps its metadata without being read again. A changed sidecar is
            // enough to have it probed anew.
            if (known->size == entry.size && known->mtimeNs == entry.mtimeNs && known->sidecarSize == sidecarSize
                && known->sidecarMtimeNs == sidecarMtime) {
                IndexRecord record = *known;
                // Taken from the new listing, because a placeholder can be filled or emptied while
                // size and modification time stay the same.
                record.sparse = isSparse(entry);
                after.insert(entry.id, std::move(record));
                continue;
            }
        }
        // A file refused before is not probed again until its signature changes.
        if (auto rejected = rejectedBefore.constFind(entry.id);
            rejected != rejectedBefore.cend() && *rejected == signatureOf(entry)) {
            stillRejected.insert(entry.id);
            continue;
        }
        work.append({&entry, sidecar, {}});
    }

    // Files taken over count as done from the start. With 900 of those and 100 to probe, progress
    // begins at 900 of 1000 and is next reported at 960 and 1000.
    const int found = int(after.size() + work.size());
    std::atomic<int> examined = int(after.size());
    QMutex progressMutex;
    if (progress)
        progress(examined, found);

    QThreadPool pool;
    // Zero or a negative number of threads means as many as the system suggests, but at least one.
    pool.setMaxThreadCount(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()));
    // Blocks until all items are done, so the captured references stay valid. Each call writes to
    // its own item, which therefore needs no lock.
    QtConcurrent::blockingMap(&pool, work, [&](Work &item) {
        if (token.isCancelled())
            return;
        item.reading = MediaProbe::probe(rootPrefix + item.entry->id,
                                         item.sidecar ? rootPrefix + item.sidecar->id : QString(), item.entry->id);
        const int done = ++examined;
        if (progress && (done % 64 == 0 || done == found)) {
            // Keeps calls to the handler from overlapping. They can come from worker threads, and
            // slightly out of order, because the counter is raised before the lock is taken.
            QMutexLocker lock(&progressMutex);
            progress(done, found);
        }
    });
    // Items skipped by a cancel have an empty reading, which the loop below would record as a
    // refusal. The whole result is therefore dropped.
    if (token.isCancelled()) {
        outcome.cancelled = true;
        return outcome;
    }
    outcome.examined = int(work.size());

    PhotoIndex::Update update;
    for (const Work &item : work) {
        const DirectoryWalker::Entry &entry = *item.entry;
        if (!item.reading) {
            qCInfo(lcPhotoScanner).noquote() << "Skipping" << entry.id + QLatin1Char(':') << item.reading.skipReason;
            // A refused file does not enter the new state, so if it was indexed before, its old
            // record is deleted further down.
            update.rejectedUpserts.insert(entry.id, signatureOf(entry));
            continue;
        }
        IndexRecord record;
        record.id = entry.id;
        record.dir = entry.dir;
        record.name = entry.name;
        record.size = entry.size;
        record.mtimeNs = entry.mtimeNs;
        record.sidecarSize = item.sidecar ? item.sidecar->size : 0;
        record.sidecarMtimeNs = item.sidecar ? item.sidecar->mtimeNs : 0;
        record.sparse = isSparse(entry);
        record.metadata = *item.reading.metadata;
        const auto known = before.constFind(entry.id);
        // A known file keeps its date even when its content changed. On a first scan the
        // modification time is cut from nanoseconds to milliseconds and capped at the present, so
        // a file dated in the future does not count as added later than now.
        if (known != before.cend())
            record.firstSeenMs = known->firstSeenMs;
        else if (initialScan)
            // The first scan of a library finds what was there all along: its files count as
            // added when they were last written, so the whole library is not "recently added".
            record.firstSeenMs = std::min(nowMs, entry.mtimeNs / 1000000);
        else
            record.firstSeenMs = nowMs;
        after.insert(entry.id, std::move(record));
    }
    // Runs over all records and not just the probed ones, because a new clip can change a still
    // that was not touched. It must come before the comparison with the old state.
    deriveFields(after);

    for (auto it = rejectedBefore.cbegin(); it != rejectedBefore.cend(); ++it) {
        // What is left are refusals of files that are gone or can now be read; those on held
        // mounts stay.
        if (!update.rejectedUpserts.contains(it.key()) && !stillRejected.contains(it.key()) && !isHeld(it.key()))
            update.rejectedDeletions.append(it.key());
    }

    PhotoLibraryChange &change = outcome.change;
    for (const IndexRecord &record : std::as_const(after)) {
        const auto known = before.constFind(record.id);
        const bool wasVisible = known != before.cend() && known->isVisible();
        // Any stored difference causes a write, but the change list below is narrower: a file
        // whose size or time changed while sameContent() still holds is written without being
        // reported as modified.
        if (known == before.cend() || !known->sameContent(record) || known->size != record.size
            || known->mtimeNs != record.mtimeNs || known->sidecarSize != record.sidecarSize
            || known->sidecarMtimeNs != record.sidecarMtimeNs || known->sparse != record.sparse) {
            update.upserts.append(record);
        }
        // A video that has become the clip of a still leaves the visible library, though its
        // record stays. In the other direction, a clip that lost its still is reported as added
        // below.
        if (!record.isVisible()) {
            if (wasVisible)
                change.removed.append(record.id);
            continue;
        }
        // The branches after this one may use the old record, because having been visible implies
        // that it exists.
        if (!wasVisible)
            change.added.append(record.id);
        else if (!known->sameContent(record))
            change.modified.append(record.id);
        else if (known->sparse != record.sparse)
            change.availabilityChanged.append(record.id);
        // A paired clip that changed shows as a change of its still.
        if (wasVisible && !record.pairedClip.isEmpty() && known->sameContent(record)) {
            // The still's own content is unchanged, so it names the same clip in both states and
            // the two versions can be compared.
            const auto oldClip = before.constFind(record.pairedClip);
            const auto newClip = after.constFind(record.pairedClip);
            if (oldClip != before.cend() && newClip != after.cend() && !oldClip->sameContent(*newClip)
                && !change.modified.contains(record.id)) {
                change.modified.append(record.id);
            }
        }
    }
    for (const IndexRecord &record : before) {
        if (after.contains(record.id))
            continue;
        // Hidden clips are deleted as well, but not reported, since they were not shown as assets.
        update.deletions.append(record.id);
        if (record.isVisible())
            change.removed.append(record.id);
    }
    // A change of availability alone does not count here, as it adds, removes or alters no asset.
    change.collectionsChanged = !change.added.isEmpty() || !change.removed.isEmpty() || !change.modified.isEmpty();
    QStringList directories;
    for (const QString &dir : std::as_const(listing.directories)) {
        // A held directory found in the listing may be just the empty mount point, so the listing
        // is not used for it.
        if (!isHeld(dir))
            directories.append(dir);
    }
    if (!held.isEmpty()) {
        // The remembered directories are read before finish() writes the new list, and the held
        // ones are carried over into it.
        for (const QString &dir : index.directories()) {
            if (isHeld(dir))
                directories.append(dir);
        }
    }
    return finish(update, directories);
}

} // namespace tavrino
