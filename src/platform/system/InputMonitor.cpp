// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/InputMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace tavrino {

InputMonitor::Token::Token(Token &&other) noexcept
    : m_monitor(std::exchange(other.m_monitor, nullptr)), m_id(std::exchange(other.m_id, 0))
{
}

InputMonitor::Token &InputMonitor::Token::operator=(Token &&other) noexcept
{
    if (this != &other) {
        remove();
        m_monitor = std::exchange(other.m_monitor, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void InputMonitor::Token::remove()
{
    if (m_monitor)
        m_monitor->remove(m_id);
    m_monitor = nullptr;
    m_id = 0;
}

bool InputMonitor::Token::isActive() const
{
    if (!m_monitor)
        return false;
    const auto &entries = m_monitor->m_entries;
    return std::any_of(entries.begin(), entries.end(),
                       [this](const auto &entry) { return entry->id == m_id && entry->context; });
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
    m_entries.erase(found);
}

bool InputMonitor::takesKey(int key) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [key](const auto &entry) {
        return entry->onKey && entry->context && entry->keys.contains(key);
    });
}

template <class Event, class Pick>
bool InputMonitor::dispatch(const Event &event, Pick pick)
{
    // A snapshot, so handlers may add or remove handlers (their own included) while it runs.
    const std::vector<std::shared_ptr<Entry>> round = m_entries;
    for (const auto &entry : round) {
        if (entry->removed || !entry->context)
            continue;
        const auto &handler = pick(*entry);
        if (handler && handler(event))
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
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress: {
        const auto &key = *static_cast<QKeyEvent *>(event);
        return dispatch(
            key, [&key](const Entry &entry) { return entry.keys.contains(key.key()) ? entry.onKey : KeyHandler(); });
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
        return dispatch(*static_cast<QMouseEvent *>(event), [](const Entry &entry) { return entry.onMouse; });
    default:
        return false;
    }
}

} // namespace tavrino
