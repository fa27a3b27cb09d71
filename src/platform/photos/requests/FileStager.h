// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoError.h"
#include "platform/photos/requests/ResourceWriter.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace tavrino {

// Copies library files on worker threads: remote files into a private staging cache (the local
// stand-in for a download), and resources into files the caller names. Reads from remote mounts
// run in a small pool of their own so that a hung share cannot occupy every worker, and a copy
// that makes no progress for the stall timeout fails instead of waiting forever. Lives on the
// GUI thread; completions are delivered there, exactly once per job.
class FileStager : public QObject
{
    Q_OBJECT

public:
    struct Settings
    {
        Duration stallTimeout = seconds(20);
        Duration pollInterval = seconds(0.25);
        int remoteReaders = 2;
        int localCopiers = 2;
        // The staging cache is pruned back to this size, oldest copies first.
        qint64 cacheBudgetBytes = 4LL * 1024 * 1024 * 1024;
    };

    using JobID = quint64;
    // Runs on the copying thread; setting `stop` ends the job as cancelled.
    using Progress = std::function<void(qint64 copied, qint64 total, bool &stop)>;
    // On the GUI thread: the file written, or the error (and no file).
    using Completion = std::function<void(const QString &filePath, const std::optional<PhotoError> &error)>;

    FileStager(QString stagingDirectory, QString libraryRoot, Scheduler &scheduler, const Clock &clock,
               Settings settings, QObject *parent = nullptr);
    // Every job still open completes as cancelled.
    ~FileStager() override;

    // A local copy of `source` in the staging cache; an earlier complete copy is reused.
    // `recordedSize` is the file size the index recorded: it names the copy, so a changed file
    // is copied afresh. A source larger than `maximumBytes` (when not negative) is refused before
    // a byte is copied: a placeholder of a file the caller cannot use is never fetched whole.
    JobID stage(const ResourceWriter::Source &source, qint64 recordedSize, bool remote, Progress progress,
                Completion completion, qint64 maximumBytes = -1);
    // Writes `source` to `targetPath`, which must not exist; a failed write leaves no file.
    JobID write(const ResourceWriter::Source &source, const QString &targetPath, bool remote, Progress progress,
                Completion completion);
    // The job then completes at once as cancelled; unknown or finished jobs are ignored. The copy
    // itself stops at its next chunk and removes its partial file.
    void cancel(JobID id);
    // Copies still running, cancelled ones included: their partial files may still be on disk.
    [[nodiscard]] bool hasRunningCopies() const;

    // The complete staged copy of `source`, or empty. Never touches the source itself.
    QString stagedCopy(const ResourceWriter::Source &source, qint64 recordedSize) const;
    QString stagingDirectory() const { return m_stagingDirectory; }

private:
    struct JobState;
    struct Mailbox;
    struct Job
    {
        std::shared_ptr<JobState> state;
        Completion completion;
        // Empty for staging jobs.
        QString writeTarget;
        qint64 lastCopied = -1;
        Duration lastProgressAt{};
        ScheduledTimer poll;
    };

    JobID start(const ResourceWriter::Source &source, const QString &targetPath, qint64 recordedSize, bool remote,
                Progress progress, Completion completion, qint64 maximumBytes);
    QString stagedPath(const ResourceWriter::Source &source, qint64 recordedSize) const;
    void poll(JobID id);
    void finish(JobID id, const QString &filePath, const std::optional<PhotoError> &error);
    void workerFinished(JobID id, bool isWrite, const QString &filePath, const std::optional<PhotoError> &error);
    void removeAbandonedParts() const;

    QString m_stagingDirectory;
    QString m_libraryRoot;
    Scheduler &m_scheduler;
    const Clock &m_clock;
    Settings m_settings;
    std::unique_ptr<QThreadPool> m_remotePool;
    std::unique_ptr<QThreadPool> m_localPool;
    std::shared_ptr<Mailbox> m_mailbox;
    QHash<JobID, Job> m_jobs;
    JobID m_nextJob = 1;
};

} // namespace tavrino
