// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/InputMonitor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <iterator>

namespace tavrino {

// Watches events at the windows and asks the registered handlers in turn until one consumes the
// event. A Token holds just the monitor and an entry's id; moving empties the source, so its
// destructor removes nothing. For a claimed key, ShortcutOverride is accepted first, then the key
// press goes to the handlers keyRound() picks by window. Mouse events are offered to the whole
// list. Rounds work on copies of the shared entries, so the list may change while handlers run.
InputMonitor::Token::Token(Token &&other) noexcept
    : m_monitor(std::exchange(other.m_monitor, nullptr)), m_id(std::exchange(other.m_id, 0))
{
}

InputMonitor::Token &InputMonitor::Token::operator=(Token &&other) noexcept
{
    if (this != &other) {
        // The handler held so far is uninstalled before the other one is taken over.
        remove();
        m_monitor = std::exchange(other.m_monitor, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void InputMonitor::Token::remove()
{
    // The guarded pointer is null once the monitor is destroyed, which makes this a no-op then.
    if (m_monitor)
        m_monitor->remove(m_id);
    m_monitor = nullptr;
    m_id = 0;
}

bool InputMonitor::Token::isActive() const
{
    if (!m_monitor)
        return false;
    // An entry whose context died stays listed until its token removes it, so being listed is not
    // enough.
    const auto &entries = m_monitor->m_entries;
    return std::any_of(entries.begin(), entries.end(),
                       [this](const auto &entry) { return entry->id == m_id && entry->context; });
}

void InputMonitor::Token::setWindow(QWindow *window)
{
    if (m_monitor)
        m_monitor->setWindow(m_id, window);
}

InputMonitor::InputMonitor(QObject *application, QObject *parent)
    : QObject(parent), m_application(application ? application : QCoreApplication::instance())
{
    if (m_application)
        m_application->installEventFilter(this);
}

InputMonitor::~InputMonitor()
{
    if (m_application)
        m_application->removeEventFilter(this);
}

InputMonitor::Token InputMonitor::addKeyHandler(QObject *context, QList<int> keys, KeyHandler handler)
{
    auto entry = std::make_shared<Entry>();
    entry->context = context;
    entry->keys = std::move(keys);
    entry->onKey = std::move(handler);
    return add(std::move(entry));
}

InputMonitor::Token InputMonitor::addMouseHandler(QObject *context, MouseHandler handler)
{
    auto entry = std::make_shared<Entry>();
    entry->context = context;
    entry->onMouse = std::move(handler);
    return add(std::move(entry));
}

InputMonitor::Token InputMonitor::add(std::shared_ptr<Entry> entry)
{
    // Ids count up from 1, so the 0 of an empty token matches no entry.
    entry->id = m_nextId++;
    const quint64 id = entry->id;
    m_entries.push_back(std::move(entry));
    return Token(this, id);
}

void InputMonitor::remove(quint64 id)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [id](const auto &entry) { return entry->id == id; });
    if (found == m_entries.end())
        return;
    (*found)->removed = true;
    // Erasing hides the entry from later rounds; a round already running holds its own pointer and
    // skips it by the flag.
    m_entries.erase(found);
}

void InputMonitor::setWindow(quint64 id, QWindow *window)
{
    for (const auto &entry : m_entries) {
        if (entry->id != id)
            continue;
        // Stays set even for a null window, so such a handler falls silent instead of hearing keys
        // from everywhere.
        entry->followsWindow = true;
        entry->window = window;
        // A window already in front counts as activated now.
        entry->activatedAt = window && window == QGuiApplication::focusWindow() ? ++m_activations : 0;
    }
}

void InputMonitor::windowActivated(const QObject *window)
{
    // A running count instead of a clock: a larger number means a more recent activation.
    const quint64 now = ++m_activations;
    for (const auto &entry : m_entries) {
        if (entry->followsWindow && entry->window == window)
            entry->activatedAt = now;
    }
}

bool InputMonitor::takesKey(int key) const
{
    // Which window's handler gets the key is left to keyRound() at the press.
    return std::any_of(m_entries.begin(), m_entries.end(), [key](const auto &entry) {
        return entry->onKey && entry->context && entry->keys.contains(key);
    });
}

std::vector<std::shared_ptr<InputMonitor::Entry>> InputMonitor::keyRound(int key, const QObject *target) const
{
    const auto hears = [key](const Entry &entry) {
        return entry.onKey && entry.context && entry.keys.contains(key) && (!entry.followsWindow || entry.window);
    };
    // The followed window the key is for: the one it was typed in, else the one active last (of
    // windows never active, the newest).
    const QObject *window = nullptr;
    quint64 activatedAt = 0;
    for (const auto &entry : m_entries) {
        if (!hears(*entry) || !entry->followsWindow)
            continue;
        // The window typed in wins outright, whatever the activation counts say.
        if (entry->window == target) {
            window = target;
            break;
        }
        // With counts 3, 5 and 0 the second window is chosen. On equal counts the later entry
        // wins, which picks the newest among windows at 0.
        if (!window || entry->activatedAt >= activatedAt) {
            window = entry->window;
            activatedAt = entry->activatedAt;
        }
    }
    std::vector<std::shared_ptr<Entry>> round;
    // Handlers that follow no window join every round for their keys, and the order of adding is
    // kept.
    std::copy_if(m_entries.begin(), m_entries.end(), std::back_inserter(round), [&](const auto &entry) {
        return hears(*entry) && (!entry->followsWindow || entry->window == window);
    });
    return round;
}

bool InputMonitor::ask(std::vector<std::shared_ptr<Entry>> round, const std::function<bool(const Entry &)> &handled)
{
    // `round` is a copy, so handlers may add or remove handlers (their own included) while it
    // runs.
    for (const auto &entry : round) {
        // An earlier handler in this round may have removed this one or destroyed its context.
        if (entry->removed || !entry->context)
            continue;
        if (handled(*entry))
            return true;
    }
    return false;
}

bool InputMonitor::eventFilter(QObject *watched, QEvent *event)
{
    // A window passes its input on to its items; acting at the window alone sees each event once.
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (takesKey(static_cast<QKeyEvent *>(event)->key())) {
            // Accepting tells Qt the key is wanted as plain input, so it comes back as a KeyPress
            // instead of firing a shortcut.
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress: {
        const auto &key = *static_cast<QKeyEvent *>(event);
        return ask(keyRound(key.key(), watched), [&key](const Entry &entry) { return entry.onKey(key); });
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove: {
        const auto &mouse = *static_cast<QMouseEvent *>(event);
        // Key entries have no mouse handler and count as declining.
        return ask(m_entries, [&mouse](const Entry &entry) { return entry.onMouse && entry.onMouse(mouse); });
    }
    case QEvent::FocusIn:
        // Only noted for later key rounds; the window still gets the event.
        windowActivated(watched);
        return false;
    default:
        return false;
    }
}

} // namespace tavrino
