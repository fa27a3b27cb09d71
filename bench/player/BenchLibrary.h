// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media-writer/MediaWriter.h"
#include "model/MediaKind.h"
#include "platform/photos/FolderPhotoLibrary.h"
#include "support/Percentile.h"
#include "support/ScannedLibrary.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace tavrino::bench {

using namespace Qt::StringLiterals;

constexpr int showTimeoutMs = 600000;

// Runs the event loop until `done` holds, checked whenever `signal` fires. Unlike QTest::qWaitFor,
// which sleeps 10 ms between its turns of the loop, this never delays a zero-delay turn of the
// player or a frame, so the figures are the player's own.
template <class Sender, class Signal>
void runUntil(Sender *sender, Signal signal, const std::function<bool()> &done, const char *failure)
{
    if (done())
        return;
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(showTimeoutMs, &loop, [failure] { qFatal("%s", failure); });
    loop.exec();
}

// Turns the event loop for `ms` without QTest::qWait's sleeps between turns.
inline void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct ShowFile
{
    QString id;
    MediaKind kind;
};

// A generated library, one file of each sort written and the rest copied, so that generation stays
// fast while every item is a file of its own to the loader.
class BenchLibrary
{
public:
    BenchLibrary()
    {
        if (!m_root.isValid() || !m_cache.isValid())
            qFatal("no temporary folder");
    }

    QString cachePath() const { return m_cache.path(); }
    QString path(const QString &name) const { return m_root.filePath(name); }

    QString write(const QString &name, const std::function<media::WriteResult(const QString &)> &writer)
    {
        const QString path = m_root.filePath(name);
        const media::WriteResult result = writer(path);
        if (!result.ok())
            qFatal("could not write %s", qPrintable(name));
        return path;
    }

    // Copies of `name` (and of its paired clip, when it has one) as `prefix`-NNN.
    QList<ShowFile> copies(const QString &name, const QString &prefix, int count, MediaKind kind,
                           const QString &pairedClip = {})
    {
        QList<ShowFile> files;
        const QString suffix = name.section(u'.', -1);
        for (int i = 0; i < count; ++i) {
            const QString stem = u"%1-%2"_s.arg(prefix).arg(i, 3, 10, QLatin1Char('0'));
            const QString id = stem + u'.' + suffix;
            if (!QFile::copy(m_root.filePath(name), m_root.filePath(id)))
                qFatal("could not copy %s", qPrintable(name));
            if (!pairedClip.isEmpty()
                && !QFile::copy(m_root.filePath(pairedClip),
                                m_root.filePath(stem + u'.' + pairedClip.section(u'.', -1))))
                qFatal("could not copy %s", qPrintable(pairedClip));
            files.append({id, kind});
        }
        return files;
    }

    // Removes the written originals, so that only the copies make up the library.
    void remove(const QString &name) { QFile::remove(m_root.filePath(name)); }

    FolderPhotoLibrary &open()
    {
        m_library = test::openScannedLibrary(m_root.path(), m_cache.path(), showTimeoutMs);
        if (!m_library)
            qFatal("the library scan did not finish");
        return *m_library;
    }

private:
    QTemporaryDir m_root;
    QTemporaryDir m_cache;
    std::unique_ptr<FolderPhotoLibrary> m_library;
};

using test::percentile;

inline double median(QList<double> values)
{
    return percentile(std::move(values), 0.5);
}

inline double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace tavrino::bench
