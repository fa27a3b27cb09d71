// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/DBusDisplaySleepInhibitor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include <array>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// Keeps the display awake over D-Bus, trying three endpoints in turn until one grants a cookie.
// inhibit starts the chain with request; replies arrive in answered, which stores the cookie,
// hands it back when it is no longer wanted, or asks the next endpoint. m_wanted is the caller's
// wish, m_grant the cookie held and m_pending the single call in flight; refresh reports the three
// to the base class. A received cookie is either kept in m_grant or returned through giveBack.
Q_LOGGING_CATEGORY(inhibitorLog, "DisplaySleepInhibitor", QtInfoMsg)

// GNOME's inhibit flag for "the session is not idle", which keeps the screen on.
constexpr uint gnomeIdleFlag = 8;

struct Endpoint
{
    QString service;
    QString path;
    QString interface;
    QString inhibitMethod;
    QString releaseMethod;
    bool gnome = false;
};

const std::array<Endpoint, 3> &endpoints()
{
    // Tried in this order. Grants and pending calls refer to an entry by index, so a cookie goes
    // back to the service and path that issued it.
    static const std::array<Endpoint, 3> list{{
        {u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s, u"org.freedesktop.ScreenSaver"_s,
         u"Inhibit"_s, u"UnInhibit"_s, false},
        {u"org.freedesktop.ScreenSaver"_s, u"/ScreenSaver"_s, u"org.freedesktop.ScreenSaver"_s, u"Inhibit"_s,
         u"UnInhibit"_s, false},
        {u"org.gnome.SessionManager"_s, u"/org/gnome/SessionManager"_s, u"org.gnome.SessionManager"_s, u"Inhibit"_s,
         u"Uninhibit"_s, true},
    }};
    return list;
}

QString describe(const Endpoint &endpoint)
{
    return endpoint.service + u' ' + endpoint.path;
}

// Sends the release and logs a refusal; the call goes out even when `context` dies before the
// answer comes.
void giveBack(const QDBusConnection &bus, std::size_t granter, uint cookie, QObject *context)
{
    const Endpoint &endpoint = endpoints()[granter];
    QDBusMessage message = QDBusMessage::createMethodCall(endpoint.service, endpoint.path, endpoint.interface,
                                                          endpoint.releaseMethod);
    message << cookie;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [name = describe(endpoint)](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         if (finished->isError())
                             qCWarning(inhibitorLog).noquote() << "Releasing the display sleep inhibition failed at"
                                                               << name << ':' << finished->error().message();
                     });
}

} // namespace

DBusDisplaySleepInhibitor::DBusDisplaySleepInhibitor(QDBusConnection bus, QString applicationName, QObject *parent)
    : DisplaySleepInhibitor(parent), m_bus(std::move(bus)), m_applicationName(std::move(applicationName))
{
}

// Returns a held cookie and leaves a pending call alive to return its own. The application becomes
// the parent of both watchers, because children of this object are deleted with it.
DBusDisplaySleepInhibitor::~DBusDisplaySleepInhibitor()
{
    if (m_grant)
        giveBack(m_bus, m_grant->endpoint, m_grant->cookie, QCoreApplication::instance());
    if (!m_pending)
        return;
    // The answer still comes; its cookie must not stay with the system once this holder is gone.
    QDBusPendingCallWatcher *orphan = m_pending;
    orphan->disconnect(this);
    orphan->setParent(QCoreApplication::instance());
    // This handler replaces answered and captures copies, not `this`, as it runs after the
    // destruction.
    connect(orphan, &QDBusPendingCallWatcher::finished, orphan,
            [bus = m_bus, endpoint = m_pendingEndpoint](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isValid())
                    giveBack(bus, endpoint, reply.value(), QCoreApplication::instance());
            });
}

void DBusDisplaySleepInhibitor::inhibit(const QString &reason)
{
    m_wanted = true;
    m_reason = reason;
    // A call still in flight serves again: after inhibit, release and inhibit, its answer is kept
    // and no second request goes out.
    if (!m_grant && !m_pending) {
        m_failures.clear();
        request(0);
    }
    refresh();
}

// A pending call is left running; answered then sees m_wanted false and gives its cookie back.
void DBusDisplaySleepInhibitor::release()
{
    m_wanted = false;
    if (m_grant) {
        giveBack(m_bus, m_grant->endpoint, m_grant->cookie, this);
        m_grant.reset();
    }
    refresh();
}

void DBusDisplaySleepInhibitor::request(std::size_t endpoint)
{
    const Endpoint &target = endpoints()[endpoint];
    QDBusMessage message = QDBusMessage::createMethodCall(target.service, target.path, target.interface,
                                                          target.inhibitMethod);
    // GNOME's method takes a window id and flags as well; 0 names no window.
    if (target.gnome)
        message << m_applicationName << uint(0) << m_reason << gnomeIdleFlag;
    else
        message << m_applicationName << m_reason;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    m_pending = watcher;
    // Kept for the destructor, which needs the endpoint when it takes over the call.
    m_pendingEndpoint = endpoint;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, endpoint](QDBusPendingCallWatcher *finished) { answered(finished, endpoint); });
}

void DBusDisplaySleepInhibitor::answered(QDBusPendingCallWatcher *watcher, std::size_t endpoint)
{
    watcher->deleteLater();
    // Cleared before request may set it anew. The watcher stays readable below, since deleteLater
    // waits for the event loop.
    m_pending = nullptr;
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isValid()) {
        if (m_wanted) {
            m_grant = Grant{endpoint, reply.value()};
            qCDebug(inhibitorLog).noquote() << "Display sleep inhibited through" << describe(endpoints()[endpoint]);
        } else {
            giveBack(m_bus, endpoint, reply.value(), this);
        }
        refresh();
        return;
    }
    m_failures << describe(endpoints()[endpoint]) + u": "_s + reply.error().message();
    // After index 2 of three there is nothing left to ask. The chain also stops once the
    // inhibition is no longer wanted.
    if (m_wanted && endpoint + 1 < endpoints().size()) {
        // No refresh is needed here: the state is still wanted, not held and pending.
        request(endpoint + 1);
        return;
    }
    if (m_wanted)
        qCWarning(inhibitorLog).noquote() << "No display sleep inhibition held:" << m_failures.join(u"; "_s);
    refresh();
}

void DBusDisplaySleepInhibitor::refresh()
{
    updateState(m_wanted, m_grant.has_value(), !m_pending.isNull());
}

} // namespace tavrino
