// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

namespace tavrino {

// Keeps the display awake while a slideshow plays. Requests go to the system asynchronously, so
// the state says what is true right now: `requested` while the system has not answered yet,
// `held` once it granted the request, `released` otherwise (also after a refusal; the next
// inhibit asks again). A holder never stacks requests: inhibit while requested or held does
// nothing more, and release drops whatever is held or on its way.
class DisplaySleepInhibitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State { released, requested, held };
    Q_ENUM(State)

    using QObject::QObject;
    ~DisplaySleepInhibitor() override = default;

    virtual void inhibit(const QString &reason) = 0;
    virtual void release() = 0;

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool isHeld() const { return m_state == State::held; }

signals:
    void stateChanged(tavrino::DisplaySleepInhibitor::State state);

protected:
    // `wanted`: inhibit was the last call; `granted`: the system holds a grant for this holder;
    // `asking`: a request is on its way.
    void updateState(bool wanted, bool granted, bool asking);

private:
    State m_state = State::released;
};

} // namespace tavrino
