// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/requests/FileStager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <tuple>

// Copies files on two thread pools and reports each outcome on the stager's own thread. start
// records a job in m_jobs and hands the copy to a pool; the worker shares JobState with the stager
// and queues workerFinished through the Mailbox. Meanwhile a repeating poll watches the copied
// byte count and ends a job whose count stands still. Worker, poll, cancel and the size refusal
// all lead to finish, which removes the job before calling its completion, so the first to arrive
// decides the outcome and later ones find nothing.
Q_LOGGING_CATEGORY(lcFileStager, "FileStager", QtWarningMsg)

namespace tavrino {

namespace {

// Copies used this recently may be playing; pruning leaves them alone.
constexpr qint64 recentUseSeconds = 10 * 60;
// A part file modified within this time is left alone, since another stager on the same directory
// could still be writing it.
constexpr qint64 abandonedPartSeconds = 60 * 60;

// One lock for all stagers in the process, created on first use. It is held for a whole pruning
// pass, so two workers never add up and delete the same files at once.
QMutex &pruneMutex()
{
    static QMutex mutex;
    return mutex;
}

// The result becomes part of a cache file name, so anything but one to eight ASCII letters or
// digits gives an empty suffix. "a.tar.gz" yields "gz"; upper and lower case stay as they are.
QString safeSuffix(const QString &filePath)
{
    const QString suffix = QFileInfo(filePath).suffix();
    if (suffix.isEmpty() || suffix.size() > 8)
        return {};
    for (const QChar c : suffix) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            return {};
    }
    return suffix;
}

PhotoError tooLarge()
{
    return {PhotoError::unreadable, QStringLiteral("Die Datei ist zu groß, um angezeigt zu werden.")};
}

// The bytes a copy of `source` would take, from the file as it is now; -1 when unknown.
qint64 currentLength(const ResourceWriter::Source &source)
{
    if (source.length >= 0)
        return source.length;
    struct stat info
    {
    };
    // An unknown length of -1 never exceeds a limit, so the copy goes ahead and the writer reports
    // what is wrong with the file.
    if (::stat(QFile::encodeName(source.filePath).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    // Without an explicit length the copy runs from the offset to the end: 5000 bytes with offset
    // 1200 give 3800.
    return qint64(info.st_size) - source.offset;
}

// Null times set both time stamps to now. Pruning reads the modification time as the last use, so
// this protects a reused copy; a failure is ignored and merely leaves the copy looking older.
void touch(const QString &filePath)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(filePath).constData(), nullptr, 0);
}

void pruneStagingCache(const QString &directory, qint64 budget, const QString &keep)
{
    QMutexLocker locker(&pruneMutex());
    // QDir::Time lists the newest first, so Reversed puts the oldest in front. Hidden files are
    // not listed, which keeps part files, whose names begin with a dot, out of both the sum and
    // the deletion.
    QFileInfoList files = QDir(directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot,
                                                        QDir::Time | QDir::Reversed);
    qint64 total = 0;
    for (const QFileInfo &file : files)
        total += file.size();
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-recentUseSeconds);
    for (const QFileInfo &file : files) {
        // With copies of 3, 2 and 1 GiB, oldest first, and a budget of 4 GiB, the sum is 6;
        // removing the first leaves 3 and the loop ends.
        if (total <= budget)
            break;
        // Skipped files still count towards the total, so the cache can stay above its budget
        // after a pass.
        if (file.absoluteFilePath() == keep || file.lastModified().toUTC() > recent)
            continue;
        if (QFile::remove(file.absoluteFilePath()))
            total -= file.size();
    }
}

} // namespace

// Held by shared pointer from both the job and its worker, so it outlives whichever of the two
// goes first.
struct FileStager::JobState
{
    CopyControl control;
    // False while the job waits for a free thread; poll does not count that time as a stall.
    std::atomic<bool> started{false};
    // A write that reached its target; set before the outcome is posted.
    std::atomic<bool> wrote{false};
};

// Workers may outlive the stager (a read stuck on a dead mount); they post their outcome through
// this box, which the stager empties under the lock before it goes away.
struct FileStager::Mailbox
{
    QMutex mutex;
    FileStager *stager = nullptr;
};

FileStager::FileStager(QString stagingDirectory, QString libraryRoot, Scheduler &scheduler, const Clock &clock,
                       Settings settings, QObject *parent)
    : QObject(parent),
      m_stagingDirectory(QDir::cleanPath(std::move(stagingDirectory))),
      m_libraryRoot(std::move(libraryRoot)),
      m_scheduler(scheduler),
      m_clock(clock),
      m_settings(settings),
      m_remotePool(std::make_unique<QThreadPool>()),
      m_localPool(std::make_unique<QThreadPool>()),
      m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->stager = this;
    m_remotePool->setObjectName(QStringLiteral("RemoteReader"));
    m_localPool->setObjectName(QStringLiteral("LocalCopier"));
    // At least one thread each, as a pool without threads would never run its jobs.
    m_remotePool->setMaxThreadCount(std::max(1, m_settings.remoteReaders));
    m_localPool->setMaxThreadCount(std::max(1, m_settings.localCopiers));
    QDir().mkpath(m_stagingDirectory);
    // The copies are the user's own files, so only the owner may enter; this also tightens a
    // directory that existed before.
    QFile::setPermissions(m_stagingDirectory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    removeAbandonedParts();
}

// The mailbox is emptied first: from then on a worker that completes a write removes the file
// itself instead of posting. Only then are the copies told to stop and the pools waited for, at
// most two seconds each.
FileStager::~FileStager()
{
    {
        QMutexLocker locker(&m_mailbox->mutex);
        m_mailbox->stager = nullptr;
    }
    for (const Job &job : std::as_const(m_jobs))
        job.state->control.stop = true;
    for (std::unique_ptr<QThreadPool> *pool : {&m_remotePool, &m_localPool}) {
        (*pool)->clear();
        // A read stuck in the kernel on a dead network mount cannot be interrupted; leaving its
        // pool behind lets the program end instead of hanging.
        if (!(*pool)->waitForDone(2000)) {
            qCWarning(lcFileStager) << "a copy is still blocked; leaving its thread behind";
            // Destroying the pool would wait for its threads without a limit, so its ownership is
            // given up instead.
            std::ignore = pool->release();
        }
    }
    // Outcomes already posted die with this object; every job still open ends as cancelled, on a
    // later turn. A write that finished meanwhile is undone: its caller hears that it failed.
    for (const Job &job : std::as_const(m_jobs)) {
        if (job.state->wrote)
            QFile::remove(job.writeTarget);
        if (!job.completion)
            continue;
        // Posted to the application object because calls queued for this one are dropped with it;
        // the lambda holds nothing but the completion.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [completion = job.completion] {
                completion({}, PhotoError{PhotoError::cancelled, QStringLiteral("Abgebrochen.")});
            },
            Qt::QueuedConnection);
    }
}

QString FileStager::stagedPath(const ResourceWriter::Source &source, qint64 recordedSize) const
{
    // A file name cannot contain a zero byte, so the separators keep the parts apart: offset 1
    // with length 23 and offset 12 with length 3 would otherwise both read "123". Equal inputs
    // give an equal name, which lets stagedCopy find a copy without any index.
    const QByteArray key = QFile::encodeName(source.filePath) + '\0' + QByteArray::number(source.offset) + '\0'
        + QByteArray::number(source.length) + '\0' + QByteArray::number(recordedSize);
    QString name = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
    const QString suffix = safeSuffix(source.filePath);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return m_stagingDirectory + QLatin1Char('/') + name;
}

QString FileStager::stagedCopy(const ResourceWriter::Source &source, qint64 recordedSize) const
{
    const QString path = stagedPath(source, recordedSize);
    const QFileInfo info(path);
    // An explicit length takes precedence: a 2000-byte resource inside a 9000-byte file must have
    // a copy of 2000 bytes. When neither is known, any regular file at the path is accepted.
    const qint64 expected = source.length >= 0 ? source.length : recordedSize;
    if (!info.isFile() || (expected >= 0 && info.size() != expected))
        return {};
    return path;
}

FileStager::JobID FileStager::stage(const ResourceWriter::Source &source, qint64 recordedSize, bool remote,
                                    Progress progress, Completion completion, qint64 maximumBytes)
{
    // The empty target path is what marks a staging job in start.
    return start(source, {}, recordedSize, remote, std::move(progress), std::move(completion), maximumBytes);
}

FileStager::JobID FileStager::write(const ResourceWriter::Source &source, const QString &targetPath, bool remote,
                                    Progress progress, Completion completion)
{
    return start(source, targetPath, -1, remote, std::move(progress), std::move(completion), -1);
}

FileStager::JobID FileStager::start(const ResourceWriter::Source &source, const QString &targetPath,
                                    qint64 recordedSize, bool remote, Progress progress, Completion completion,
                                    qint64 maximumBytes)
{
    // Numbers begin at 1, which leaves 0 free for callers to mean "no job".
    const JobID id = m_nextJob++;
    auto state = std::make_shared<JobState>();
    state->control.progress = std::move(progress);
    Job job;
    job.state = state;
    job.completion = std::move(completion);
    job.writeTarget = targetPath;
    job.lastProgressAt = m_clock.monotonicNow();
    const qint64 recordedLength = source.length >= 0 ? source.length : recordedSize;
    // Refused on the recorded length alone, with no access to the source. The job is still
    // entered, because finish looks it up, and the refusal is queued so that the caller has the
    // number before its completion runs.
    if (maximumBytes >= 0 && recordedLength > maximumBytes) {
        m_jobs.insert(id, std::move(job));
        QMetaObject::invokeMethod(
            this, [this, id] { finish(id, {}, tooLarge()); }, Qt::QueuedConnection);
        return id;
    }
    job.poll = m_scheduler.repeating(m_settings.pollInterval, this, [this, id] { poll(id); });
    m_jobs.insert(id, std::move(job));

    const bool isWrite = !targetPath.isEmpty();
    const QString target = isWrite ? targetPath : stagedPath(source, recordedSize);
    const QString existing = isWrite ? QString() : stagedCopy(source, recordedSize);
    // Members are copied into locals so that the worker captures no `this`; it may still run when
    // the stager is gone.
    const QString staging = m_stagingDirectory;
    const qint64 budget = m_settings.cacheBudgetBytes;
    const ResourceWriter writer(m_libraryRoot);
    std::shared_ptr<Mailbox> mailbox = m_mailbox;
    (remote ? m_remotePool : m_localPool)->start([=] {
        state->started = true;
        std::optional<PhotoError> error;
        // The copy was found on the calling thread and may have been pruned since, so it is looked
        // for again.
        if (!existing.isEmpty() && QFileInfo::exists(existing)) {
            touch(existing);
        } else if (maximumBytes >= 0 && currentLength(source) > maximumBytes) {
            // The file grew past the limit since the index recorded it.
            error = tooLarge();
        } else {
            error = writer.write(source, target, state->control);
            // Another job may have staged the same file meanwhile; its copy is as good.
            if (!isWrite && error && error->code == PhotoError::fileExists && QFileInfo::exists(target)) {
                touch(target);
                error.reset();
            }
            if (!isWrite && !error)
                pruneStagingCache(staging, budget, target);
            state->wrote = isWrite && !error;
        }
        // The lock spans both the test and the posting, so the destructor cannot slip in between
        // and leave a dangling pointer.
        QMutexLocker locker(&mailbox->mutex);
        if (FileStager *stager = mailbox->stager) {
            QMetaObject::invokeMethod(
                stager, [stager, id, isWrite, target, error] { stager->workerFinished(id, isWrite, target, error); },
                Qt::QueuedConnection);
        } else if (isWrite && !error) {
            QFile::remove(target);
        }
    });
    return id;
}

void FileStager::cancel(JobID id)
{
    auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    // The worker sees the flag on its own thread. An outcome it has queued already runs before the
    // cancel queued here and then decides the job.
    it->state->control.stop = true;
    // The caller hears of it on the next turn of the event loop, as with every other outcome.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            finish(id, {}, PhotoError{PhotoError::cancelled, QStringLiteral("Abgebrochen.")});
        },
        Qt::QueuedConnection);
    // Stops the poll at once, so a stall cannot be reported before the cancel arrives.
    it->poll.cancel();
}

bool FileStager::hasRunningCopies() const
{
    // Asks the pools rather than m_jobs, since a cancelled or stalled job leaves m_jobs while its
    // thread may still be copying.
    return m_remotePool->activeThreadCount() > 0 || m_localPool->activeThreadCount() > 0;
}

void FileStager::poll(JobID id)
{
    auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    const Duration now = m_clock.monotonicNow();
    const qint64 copied = it->state->control.copied.load();
    // lastCopied starts at -1, so the first poll after the start counts as progress. For a waiting
    // job each poll restarts the time.
    if (!it->state->started || copied != it->lastCopied) {
        it->lastCopied = copied;
        it->lastProgressAt = now;
        return;
    }
    // With the default settings, a count last seen to change at second 5 fails at the first poll
    // from second 25 on.
    if (now - it->lastProgressAt < m_settings.stallTimeout)
        return;
    qCWarning(lcFileStager).noquote() << QString::asprintf("copy stalled after %lld bytes", copied);
    // Should the blocked read return later, the copy stops; its late outcome finds no job in
    // workerFinished.
    it->state->control.stop = true;
    finish(id, {},
           PhotoError{PhotoError::stalled,
                      QStringLiteral("Die Verbindung zum Speicherort ist abgerissen: Die Datei konnte nicht "
                                     "kopiert werden.")});
}

void FileStager::workerFinished(JobID id, bool isWrite, const QString &filePath, const std::optional<PhotoError> &error)
{
    if (!m_jobs.contains(id)) {
        // The caller was already told of a cancel or stall; a write that completed anyway must
        // not leave a file it was told does not exist.
        if (isWrite && !error)
            QFile::remove(filePath);
        return;
    }
    finish(id, error ? QString() : filePath, error);
}

void FileStager::finish(JobID id, const QString &filePath, const std::optional<PhotoError> &error)
{
    auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    // Taken out before the completion runs, because the completion may start or cancel jobs and so
    // change the hash under the iterator.
    Job job = std::move(*it);
    m_jobs.erase(it);
    job.poll.cancel();
    if (job.completion)
        job.completion(filePath, error);
}

void FileStager::removeAbandonedParts() const
{
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-abandonedPartSeconds);
    // The names begin with a dot, so they are listed only with QDir::Hidden. Part files beside the
    // targets of write jobs lie elsewhere and are not searched.
    const QFileInfoList parts = QDir(m_stagingDirectory)
                                    .entryInfoList({QStringLiteral(".*.part-*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &part : parts) {
        if (part.lastModified().toUTC() < old)
            QFile::remove(part.absoluteFilePath());
    }
}

} // namespace tavrino
