// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tavrino {

class ModelContainer;
class ModelContext;
class SingleInstanceLock;
class TerminationSignals;

// The app's start-up before any window: one process per store (a later launch hands over to the
// running one), the store opened or recovered, the shared main context, and saving on quit and
// on SIGTERM/SIGINT.
class SlideshowApp : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString storeFolder;
        QString serverName; // local socket of the running instance
    };

    // The store in the app data folder and the socket in the runtime folder, named after the
    // application identifier. Needs the application's names set.
    static Options defaultOptions();
    static QString applicationId();

    explicit SlideshowApp(Options options, QObject *parent = nullptr);
    ~SlideshowApp() override;

    // The exit status when the process should end now: 0 after handing over to a running
    // instance, 1 when the store cannot be opened. Otherwise the app is ready for its windows.
    [[nodiscard]] std::optional<int> start();

    ModelContext &modelContext() const { return *m_context; }
    // Writes pending changes at once; quitting, a termination signal and a closing window call it.
    // Should the write fail, it says so in one line on standard error, once however often it is
    // called: what it could not write goes with the process.
    void saveNow();
    // Writes pending changes and lets a later launch have the store at once: for an end that
    // skips the teardown.
    void saveAndLetGo();
    // The process's exit status once its event loop ended with `eventLoopStatus`: 1 when the
    // last save failed, so that changes lost on the way out do not pass for a clean end.
    [[nodiscard]] int exitStatus(int eventLoopStatus) const { return m_lastSaveFailed ? 1 : eventLoopStatus; }
    [[nodiscard]] bool lastSaveFailed() const { return m_lastSaveFailed; }

signals:
    // A later launch asked for a new main window.
    void newWindowRequested();

private:
    Options m_options;
    std::unique_ptr<SingleInstanceLock> m_instanceLock;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<ModelContext> m_context;
    std::unique_ptr<TerminationSignals> m_termination;
    bool m_lastSaveFailed = false;
};

} // namespace tavrino
