// SPDX-License-Identifier: GPL-3.0-or-later
#include "InhibitServiceRecorder.h"

using namespace Qt::StringLiterals;

namespace tavrino::test {

// Plays an inhibit service on D-Bus for tests. The slots of the two recorders turn their arguments
// into text and pass them to inhibitCall() or releaseCall(), which record the call and keep the
// set of outstanding cookies. Held calls stay in a list until grantHeld() answers them.
bool InhibitServiceRecorder::publish(const QDBusConnection &bus, const QString &service, const QString &path)
{
    m_bus = bus;
    // The object comes before the name, so a client that sees the service finds it ready; if the
    // object fails, the name is not taken.
    return m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots) && m_bus.registerService(service);
}

void InhibitServiceRecorder::grantHeld()
{
    const QList<QDBusMessage> held = std::exchange(m_held, {});
    for (const QDBusMessage &call : held)
        m_bus.send(call.createReply(QVariant::fromValue(grant())));
}

uint InhibitServiceRecorder::inhibitCall(const QString &method, const QStringList &arguments)
{
    m_calls << method + u'(' + arguments.join(u", "_s) + u')';
    switch (answer) {
    case Answer::grant:
        return grant();
    case Answer::refuse:
        sendErrorReply(QDBusError::AccessDenied, u"Inhibition refused"_s);
        return 0;
    case Answer::malformed:
        // Suppresses the automatic uint reply, which leaves the string sent by hand as the only
        // answer.
        setDelayedReply(true);
        m_bus.send(message().createReply(QVariant(u"not a cookie"_s)));
        return 0;
    case Answer::hold:
        setDelayedReply(true);
        // The message is kept because a later reply has to be made from it.
        m_held << message();
        return 0;
    }
    return 0;
}

void InhibitServiceRecorder::releaseCall(const QString &method, uint cookie)
{
    m_calls << method + u'(' + QString::number(cookie) + u')';
    m_outstanding.remove(cookie);
}

uint InhibitServiceRecorder::grant()
{
    // Cookies count up from 1, so the 0 returned without a grant is not among them.
    m_outstanding.insert(m_nextCookie);
    return m_nextCookie++;
}

uint ScreenSaverRecorder::Inhibit(const QString &applicationName, const QString &reason)
{
    return inhibitCall(u"Inhibit"_s, {applicationName, reason});
}

void ScreenSaverRecorder::UnInhibit(uint cookie)
{
    releaseCall(u"UnInhibit"_s, cookie);
}

uint GnomeSessionRecorder::Inhibit(const QString &applicationId, uint toplevelXid, const QString &reason, uint flags)
{
    return inhibitCall(u"Inhibit"_s, {applicationId, QString::number(toplevelXid), reason, QString::number(flags)});
}

void GnomeSessionRecorder::Uninhibit(uint cookie)
{
    releaseCall(u"Uninhibit"_s, cookie);
}

} // namespace tavrino::test
