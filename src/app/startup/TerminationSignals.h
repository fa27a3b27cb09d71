// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

namespace tavrino {

// Turns SIGTERM and SIGINT into a Qt signal on the GUI thread (self-pipe), so that the app can
// quit through its event loop and save on the way out.
//
// The process catches the two signals from the start of main, before any thread or the
// application object exists, so that none ends it by the default action while it starts; a
// signal caught before a TerminationSignals exists waits in the pipe and is reported once the
// event loop runs. The signals stay caught until the process ends: one that comes while the app
// quits, or after its last TerminationSignals went, changes nothing.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Call first thing in main. When the pipe cannot be made it says so on stderr, and the
    // signals keep their default action.
    static void catchSignals();

    // Reports the signals caught since catchSignals(), the earlier ones included.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    static void handle(int signalNumber);
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tavrino
