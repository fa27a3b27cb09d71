// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QThread>

namespace tavrino {

// The thread one media backend object lives on, with its own event loop. GStreamer's player
// blocks its thread while its pipeline changes state (opening the audio device, waiting for the
// streaming threads when it stops or is destroyed); on a thread of its own, no window stalls and
// no other player waits for it.
//
// Made and retired on the GUI thread. The object is deleted on this thread when the thread is
// retired, or at the latest when the application object goes: every player thread is joined
// then, so no pipeline outlives the application.
class PlayerThread final : public QThread
{
    Q_OBJECT

public:
    // Moves `object` (no parent, on the calling thread) to a new thread and starts it.
    explicit PlayerThread(QObject *object);
    ~PlayerThread() override;

    // Ends the thread: calls still queued for the object are dropped, the object is deleted on
    // this thread, and the thread deletes itself once it has finished. Returns at once.
    void retire();

protected:
    void run() override;

private:
    QObject *m_object;
};

} // namespace tavrino
