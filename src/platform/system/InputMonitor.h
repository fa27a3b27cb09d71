// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QMouseEvent;
class QWindow;

namespace tavrino {

// The application's input monitor: one event filter on the application object that sees the key
// and mouse input of every window before the window delivers it. Handlers see each event once,
// at its window, and return whether they consumed it; what no handler consumes goes on to its
// target unchanged. Handlers run in the order they were added; the first that consumes ends the
// round. A handler runs only while its context object exists.
//
// A key handler may follow a window (Token::setWindow), as each player window's does: of the
// handlers that follow windows, a key reaches only those of the window it was typed in, or, when
// it was typed in a window none of them follows, the one whose window was active last. So each
// key acts on one show, the one in front, wherever it was typed.
class InputMonitor final : public QObject
{
    Q_OBJECT

public:
    using KeyHandler = std::function<bool(const QKeyEvent &)>;
    using MouseHandler = std::function<bool(const QMouseEvent &)>;

    // Keeps a handler installed for as long as it lives (or until remove()). Removing twice, after
    // the monitor is gone, or from inside a handler call is safe.
    class [[nodiscard]] Token
    {
    public:
        Token() = default;
        Token(Token &&other) noexcept;
        Token &operator=(Token &&other) noexcept;
        Token(const Token &) = delete;
        Token &operator=(const Token &) = delete;
        ~Token() { remove(); }

        void remove();
        // Installed, with its context still there.
        [[nodiscard]] bool isActive() const;
        // The key handler follows `window` from now on (see the class). A handler whose window is
        // gone hears no key.
        void setWindow(QWindow *window);

    private:
        friend class InputMonitor;
        Token(InputMonitor *monitor, quint64 id) : m_monitor(monitor), m_id(id) {}

        QPointer<InputMonitor> m_monitor;
        quint64 m_id = 0;
    };

    // Filters the events of `application` (the running application when none is given).
    explicit InputMonitor(QObject *application = nullptr, QObject *parent = nullptr);
    ~InputMonitor() override;

    // Asks `handler` about key presses of `keys` only. For those keys the monitor also takes the
    // shortcut override, so no shortcut fires on them and the press reaches the handler: one press,
    // one action. A taken key that the handler declines goes to the focused item, not to shortcuts.
    Token addKeyHandler(QObject *context, QList<int> keys, KeyHandler handler);
    // Mouse presses (any button) and moves, with or without buttons held.
    Token addMouseHandler(QObject *context, MouseHandler handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        quint64 id = 0;
        QPointer<QObject> context;
        QList<int> keys;
        KeyHandler onKey;
        MouseHandler onMouse;
        bool removed = false;
        bool followsWindow = false;
        QPointer<QWindow> window;
        // When its window last became active, in the monitor's count of activations; 0: never.
        quint64 activatedAt = 0;
    };

    Token add(std::shared_ptr<Entry> entry);
    void remove(quint64 id);
    void setWindow(quint64 id, QWindow *window);
    void windowActivated(const QObject *window);
    bool takesKey(int key) const;
    // Which handlers of `key`, typed in `target`, hear it.
    [[nodiscard]] std::vector<std::shared_ptr<Entry>> keyRound(int key, const QObject *target) const;
    static bool ask(std::vector<std::shared_ptr<Entry>> round, const std::function<bool(const Entry &)> &handled);

    QPointer<QObject> m_application;
    std::vector<std::shared_ptr<Entry>> m_entries;
    quint64 m_nextId = 1;
    quint64 m_activations = 0;
};

} // namespace tavrino
