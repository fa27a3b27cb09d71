// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/FakeScheduler.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/resource.h>

// The program launched by the start-up tests: a process of its own with private folders, and the
// store it leaves behind.
namespace tavrino::test {

// The app in a process of its own, with private data and runtime folders, off screen unless a
// display is given.
class AppProcess
{
public:
    struct Setup
    {
        // An X display to show the windows on.
        QString display;
        // Nothing names a display or a window system, as on a text console.
        bool noDisplay = false;
        // The program tells on standard output when a show's first photo is on screen.
        bool reportFirstFrame = false;
        // Standard output goes to this file rather than to a pipe.
        QString outputFile;
        // Any file the process writes to stays empty, as on a full disk.
        bool noFileSpace = false;
    };

    AppProcess(const QString &program, const QTemporaryDir &home, const QStringList &arguments = {})
        : AppProcess(program, home, arguments, Setup{})
    {
    }
    AppProcess(const QString &program, const QTemporaryDir &home, const QStringList &arguments, const Setup &setup)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        if (setup.noDisplay) {
            for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                environment.remove(QString::fromLatin1(variable));
        } else if (setup.display.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("DISPLAY"), setup.display);
        }
        if (setup.reportFirstFrame)
            environment.insert(QStringLiteral("TAVRINO_REPORT_FIRST_FRAME"), QStringLiteral("1"));
        environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        m_process.setProcessEnvironment(environment);
        if (!setup.outputFile.isEmpty())
            m_process.setStandardOutputFile(setup.outputFile);
        if (setup.noFileSpace) {
            m_process.setChildProcessModifier([] {
                const rlimit none = {0, 0};
                ::setrlimit(RLIMIT_FSIZE, &none);
                ::signal(SIGXFSZ, SIG_IGN);
            });
        }
        m_process.start(program, arguments);
    }
    ~AppProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }
    bool finished(int timeoutMs = 20000) { return m_process.waitForFinished(timeoutMs); }
    void terminate()
    {
        // With no process, kill() would take 0 for the test's own process group.
        if (const qint64 id = m_process.processId())
            ::kill(pid_t(id), SIGTERM);
    }
    // All the process wrote so far on standard output (not when it goes to a file) and on
    // standard error.
    QByteArray output()
    {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }
    QString errors()
    {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QString m_errors;
};

// One of several launches side by side, in a home of its own so that they share no store and no
// lock.
struct Launch
{
    QTemporaryDir home;
    std::unique_ptr<AppProcess> app;
};

inline QString appBinary()
{
    return QStringLiteral(TAVRINO_APP_BINARY);
}

inline QString storeFolder(const QTemporaryDir &home)
{
    return home.filePath(QStringLiteral("data/Tavrino/Tavrino"));
}

inline QString lockFile(const QTemporaryDir &home)
{
    return QDir(storeFolder(home)).filePath(ModelContainer::storeFileName() + QStringLiteral(".lock"));
}

// The store as the app left it, read with a context of the test's own.
class StoreReader
{
public:
    explicit StoreReader(const QTemporaryDir &home) : m_scheduler(m_clock)
    {
        ModelContainer::Options options;
        options.folder = storeFolder(home);
        StoreError error;
        m_container = ModelContainer::open(ModelSchema::schema(), options, error);
        if (!m_container) {
            qWarning().noquote() << error.message;
            return;
        }
        m_context = std::make_unique<ModelContext>(*m_container, m_scheduler, m_clock, ModelContext::Options{false});
    }

    ModelContext *context() const { return m_context.get(); }

private:
    test::FakeClock m_clock;
    test::FakeScheduler m_scheduler;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<ModelContext> m_context;
};

// Stores a playlist of that name; false when it cannot.
inline bool storePlaylist(const QTemporaryDir &home, const QString &name)
{
    StoreReader store(home);
    if (!store.context())
        return false;
    store.context()->insert(new Playlist(name));
    return store.context()->save().succeeded();
}

// The lines a process wrote on standard error but those that hold one of `expected`.
inline QStringList unexpectedLines(const QString &errors, const QStringList &expected)
{
    QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([&](const QString &line) {
        return std::any_of(expected.begin(), expected.end(),
                           [&](const QString &part) { return !part.isEmpty() && line.contains(part); });
    });
    return lines;
}

inline void prepareHome(const QTemporaryDir &home)
{
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("runtime"))));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(QDir().mkpath(storeFolder(home)));
}

} // namespace tavrino::test
