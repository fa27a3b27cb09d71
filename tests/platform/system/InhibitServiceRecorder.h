// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QSet>
#include <QStringList>

namespace tavrino::test {

// A stand-in for a desktop's inhibit service on a private bus. It records each call as
// "Method(arg, arg)" and answers as told: grant a new cookie, refuse, answer with the wrong
// type, or hold the call until the test answers it.
class InhibitServiceRecorder : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    enum class Answer { grant, refuse, malformed, hold };
    Q_ENUM(Answer)

    Answer answer = Answer::grant;

    // Puts this object on `bus` at `path` and takes the service name.
    [[nodiscard]] bool publish(const QDBusConnection &bus, const QString &service, const QString &path);

    [[nodiscard]] QStringList calls() const { return m_calls; }
    // Cookies granted and not given back yet.
    [[nodiscard]] QSet<uint> outstanding() const { return m_outstanding; }
    [[nodiscard]] bool isHolding() const { return !m_held.isEmpty(); }
    // Grants every held call.
    void grantHeld();

protected:
    uint inhibitCall(const QString &method, const QStringList &arguments);
    void releaseCall(const QString &method, uint cookie);

private:
    uint grant();

    QDBusConnection m_bus{QString()};
    QStringList m_calls;
    QSet<uint> m_outstanding;
    QList<QDBusMessage> m_held;
    uint m_nextCookie = 1;
};

// org.freedesktop.ScreenSaver
class ScreenSaverRecorder final : public InhibitServiceRecorder
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public slots:
    uint Inhibit(const QString &applicationName, const QString &reason);
    void UnInhibit(uint cookie);
};

// org.gnome.SessionManager
class GnomeSessionRecorder final : public InhibitServiceRecorder
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public slots:
    uint Inhibit(const QString &applicationId, uint toplevelXid, const QString &reason, uint flags);
    void Uninhibit(uint cookie);
};

} // namespace tavrino::test
