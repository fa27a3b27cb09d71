// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/InputMonitor.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QShortcut>
#include <QWindow>

#include <QtTest>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace tavrino;

namespace {

// Records the key presses and mouse events that reach the window itself.
class RecordingWindow : public QWindow
{
public:
    // Key codes without modifiers: Ctrl+Right is stored as Right.
    QList<int> keys;
    QList<QEvent::Type> mouse;

protected:
    // Key releases are not recorded, so one keyClick() adds one entry for its key.
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
    void mousePressEvent(QMouseEvent *event) override { mouse << event->type(); }
    void mouseReleaseEvent(QMouseEvent *event) override { mouse << event->type(); }
    void mouseMoveEvent(QMouseEvent *event) override { mouse << event->type(); }
};

// Also used to bring a window that is already shown back to the front. Returns false if the window
// does not become active in time, so callers wrap it in QVERIFY. The size has to contain the spots
// used by the mouse test, such as (60, 50).
bool showActive(QWindow &window)
{
    window.resize(200, 100);
    window.show();
    window.requestActivate();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

// Sends input with QTest to real windows and compares what the monitor's handlers heard with what
// the shortcut, window or text field received. Handlers report through captured locals, and each
// test builds a monitor of its own, so no registration carries over from one row to the next.
class InputMonitorTest : public QObject
{
    Q_OBJECT

private slots:
    void keyPressActsOnceAgainstShortcuts_data();
    void keyPressActsOnceAgainstShortcuts();
    void mouseMovesAndPressesReachHandlers_data();
    void mouseMovesAndPressesReachHandlers();
    void textInAnotherWindowKeepsItsKeys_data();
    void textInAnotherWindowKeepsItsKeys();
    void keysFollowTheirWindows_data();
    void keysFollowTheirWindows();
    void removedHandlersStayRemoved_data();
    void removedHandlersStayRemoved();
};

// One press of `pressed` in an active window with a shortcut on `shortcut`, while a handler takes
// `taken` and consumes it or not.
void InputMonitorTest::keyPressActsOnceAgainstShortcuts_data()
{
    QTest::addColumn<int>("taken");
    QTest::addColumn<bool>("consumes");
    QTest::addColumn<QKeyCombination>("pressed");
    QTest::addColumn<QKeyCombination>("shortcut");
    QTest::addColumn<int>("handlerCalls");
    QTest::addColumn<int>("shortcutCalls");
    QTest::addColumn<int>("windowPresses");

    const QKeyCombination space(Qt::Key_Space);
    // A consumed key ends at the handler: neither the shortcut nor the window gets it.
    QTest::newRow("taken and consumed") << int(Qt::Key_Space) << true << space << space << 1 << 0 << 0;
    // Declining passes the press to the window but not to the shortcut. Taking a key is enough to
    // keep shortcuts off it, whatever the handler returns.
    QTest::newRow("taken and declined") << int(Qt::Key_Space) << false << space << space << 1 << 0 << 1;
    // The handler takes Left and space is pressed, so the shortcut works as usual and uses the
    // press up before the window sees it.
    QTest::newRow("another key") << int(Qt::Key_Left) << true << space << space << 0 << 1 << 0;
    QTest::newRow("another key, no shortcut")
        << int(Qt::Key_Left) << true << QKeyCombination(Qt::Key_Up) << space << 0 << 0 << 1;
    // The handler registers plain Right and is still called for Ctrl+Right: the registered key is
    // matched without regard to modifiers.
    QTest::newRow("taken with a modifier")
        << int(Qt::Key_Right) << true << QKeyCombination(Qt::ControlModifier, Qt::Key_Right)
        << QKeyCombination(Qt::ControlModifier, Qt::Key_Right) << 1 << 0 << 0;
    QTest::newRow("escape") << int(Qt::Key_Escape) << true << QKeyCombination(Qt::Key_Escape)
                            << QKeyCombination(Qt::Key_Escape) << 1 << 0 << 0;
}

void InputMonitorTest::keyPressActsOnceAgainstShortcuts()
{
    QFETCH(int, taken);
    QFETCH(bool, consumes);
    QFETCH(QKeyCombination, pressed);
    QFETCH(QKeyCombination, shortcut);
    QFETCH(int, handlerCalls);
    QFETCH(int, shortcutCalls);
    QFETCH(int, windowPresses);

    RecordingWindow window;
    // A shortcut only fires while its window is active; without this the rows expecting 0
    // activations would prove nothing.
    QVERIFY(showActive(window));
    QShortcut menuShortcut(QKeySequence(shortcut), &window);
    QSignalSpy activations(&menuShortcut, &QShortcut::activated);
    InputMonitor monitor;
    QList<QKeyCombination> seen;
    // The whole combination is kept, so that the test can check that the modifiers reach the
    // handler.
    const InputMonitor::Token token = monitor.addKeyHandler(&window, {taken}, [&](const QKeyEvent &event) {
        seen << event.keyCombination();
        return consumes;
    });

    QTest::keyClick(&window, pressed.key(), pressed.keyboardModifiers());
    QCOMPARE(seen.size(), handlerCalls);
    // first() must not be called on an empty list, which is the right result in the rows without a
    // handler call.
    if (handlerCalls > 0)
        QCOMPARE(seen.first(), pressed);
    QCOMPARE(activations.size(), shortcutCalls);
    // Counts the one key and not the length of the list, because for Ctrl+Right QTest also sends a
    // press of the Ctrl key itself.
    QCOMPARE(window.keys.count(pressed.key()), windowPresses);
}

// Steps at one spot: move, left press, release, right press, release. Each row uses its own spot:
// a move to where the pointer already is is no move.
void InputMonitorTest::mouseMovesAndPressesReachHandlers_data()
{
    QTest::addColumn<QPoint>("spot");
    QTest::addColumn<bool>("consumes");
    QTest::addColumn<QList<QEvent::Type>>("windowSees");

    QTest::newRow("passed on") << QPoint(40, 30) << false
                               << QList<QEvent::Type>{QEvent::MouseMove, QEvent::MouseButtonPress,
                                                      QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                                      QEvent::MouseButtonRelease};
    // Consuming covers the move and the two presses. Releases do not go to the handler, so the
    // window gets both of them without having seen a press.
    QTest::newRow("consumed") << QPoint(60, 50) << true
                              << QList<QEvent::Type>{QEvent::MouseButtonRelease, QEvent::MouseButtonRelease};
}

void InputMonitorTest::mouseMovesAndPressesReachHandlers()
{
    QFETCH(QPoint, spot);
    QFETCH(bool, consumes);
    QFETCH(QList<QEvent::Type>, windowSees);

    RecordingWindow window;
    QVERIFY(showActive(window));
    InputMonitor monitor;
    QList<std::pair<QEvent::Type, Qt::MouseButton>> seen;
    // The handler returns the same answer for every event, so a row shows what consuming does to
    // each kind of event.
    const InputMonitor::Token token = monitor.addMouseHandler(&window, [&](const QMouseEvent &event) {
        seen << std::pair(event.type(), event.button());
        return consumes;
    });

    // The presses below use the same spot, so they bring no further move with them.
    QTest::mouseMove(&window, spot);
    QTest::mousePress(&window, Qt::LeftButton, {}, spot);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, spot);
    QTest::mousePress(&window, Qt::RightButton, {}, spot);
    QTest::mouseRelease(&window, Qt::RightButton, {}, spot);

    // The same in both rows: what the handler returns changes what the window sees, not what the
    // handler hears. A move carries no button, and the releases are absent.
    const QList<std::pair<QEvent::Type, Qt::MouseButton>> expected{{QEvent::MouseMove, Qt::NoButton},
                                                                   {QEvent::MouseButtonPress, Qt::LeftButton},
                                                                   {QEvent::MouseButtonPress, Qt::RightButton}};
    QCOMPARE(seen, expected);
    QCOMPARE(window.mouse, windowSees);
}

// A player window is open while the user types "a b" into a text field of another window.
void InputMonitorTest::textInAnotherWindowKeepsItsKeys_data()
{
    QTest::addColumn<bool>("consumes");
    QTest::addColumn<QString>("typed");

    QTest::newRow("space passed on") << false << u"a b"_s;
    // The handler belongs to the player window but consumes the space typed in the editor, which
    // has no handler of its own, so only the letters arrive.
    QTest::newRow("space consumed") << true << u"ab"_s;
}

void InputMonitorTest::textInAnotherWindowKeepsItsKeys()
{
    QFETCH(bool, consumes);
    QFETCH(QString, typed);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nWindow { width: 200; height: 60\n"
                      "    TextInput { objectName: \"field\"; anchors.fill: parent; focus: true } }",
                      QUrl());
    // Owns the window and is declared after the engine, so the window is destroyed first.
    const std::unique_ptr<QObject> created(component.create());
    auto *editor = qobject_cast<QQuickWindow *>(created.get());
    // Null if the QML did not load or its root is not a window; the component's message then says
    // why.
    QVERIFY2(editor, qPrintable(component.errorString()));
    QQuickWindow player;
    // Shown before the editor is activated, so that the editor ends up in front and has the
    // keyboard.
    player.show();
    QVERIFY(showActive(*editor));
    auto *field = editor->findChild<QQuickItem *>(u"field"_s);
    QVERIFY(field);
    // Keys sent to a window go to its item with active focus, so the letters would be lost without
    // it.
    field->forceActiveFocus();

    InputMonitor monitor;
    int spaces = 0;
    const InputMonitor::Token token = monitor.addKeyHandler(&player, {Qt::Key_Space}, [&](const QKeyEvent &) {
        ++spaces;
        return consumes;
    });
    for (const char key : {'a', ' ', 'b'})
        QTest::keyClick(editor, key);

    QCOMPARE(field->property("text").toString(), typed);
    // One call for the one space in "a b", whether it was consumed or not; the letters are not in
    // the handler's list.
    QCOMPARE(spaces, 1);
}

// Handlers A and B follow windows a and b (A added first), a third follows none; all decline.
// Windows a, b and "other" are shown, `activeLast` of a and b is activated, and space is typed
// in `typedIn`.
void InputMonitorTest::keysFollowTheirWindows_data()
{
    QTest::addColumn<QString>("activeLast");
    QTest::addColumn<QString>("typedIn");
    QTest::addColumn<bool>("bGone");
    QTest::addColumn<QStringList>("heard");

    // A and B are rivals and one of them hears the key, while the handler that follows no window
    // hears it in every row. The order of the names counts, as the lists are compared element by
    // element.
    QTest::newRow("typed in the window in front") << u"b"_s << u"b"_s << false << QStringList{u"B"_s, u"free"_s};
    // The window that gets the key decides, not the one in front: b is active, but A is called.
    QTest::newRow("typed in the window behind") << u"b"_s << u"a"_s << false << QStringList{u"A"_s, u"free"_s};
    QTest::newRow("typed in the first window, in front") << u"a"_s << u"a"_s << false << QStringList{u"A"_s, u"free"_s};
    // No handler follows "other", so the key goes to the one whose window was active last before
    // it. That is b here, although A was added first.
    QTest::newRow("typed elsewhere, b in front") << u"b"_s << u"other"_s << false << QStringList{u"B"_s, u"free"_s};
    QTest::newRow("typed elsewhere, a in front") << u"a"_s << u"other"_s << false << QStringList{u"A"_s, u"free"_s};
    // b was the last one active, but with it gone the choice falls back to A.
    QTest::newRow("typed elsewhere, b's window gone") << u"b"_s << u"other"_s << true << QStringList{u"A"_s, u"free"_s};
}

void InputMonitorTest::keysFollowTheirWindows()
{
    QFETCH(QString, activeLast);
    QFETCH(QString, typedIn);
    QFETCH(bool, bGone);
    QFETCH(QStringList, heard);

    RecordingWindow a;
    // On the heap so that the row with bGone can destroy it halfway through.
    auto b = std::make_unique<RecordingWindow>();
    RecordingWindow other;
    QVERIFY(showActive(a));
    QVERIFY(showActive(*b));
    QVERIFY(showActive(other));
    InputMonitor monitor;
    QStringList seen;
    const auto recorder = [&seen](const QString &name) {
        // Takes the name by copy, because the parameter of the outer lambda ends with that call
        // while the handler runs later.
        return [&seen, name](const QKeyEvent &) {
            seen << name;
            return false;
        };
    };
    InputMonitor::Token tokenA = monitor.addKeyHandler(&a, {Qt::Key_Space}, recorder(u"A"_s));
    // Registered with `other` as context and tied to b by setWindow() below. Destroying b
    // therefore leaves the context alive, and B's silence in that row comes from the window it
    // follows.
    InputMonitor::Token tokenB = monitor.addKeyHandler(&other, {Qt::Key_Space}, recorder(u"B"_s));
    const InputMonitor::Token free = monitor.addKeyHandler(&other, {Qt::Key_Space}, recorder(u"free"_s));
    tokenA.setWindow(&a);
    tokenB.setWindow(b.get());

    // `other` was activated last above, so this is a real change of active window, and it happens
    // while the monitor exists.
    QVERIFY(showActive(activeLast == u"a"_s ? a : *b));
    if (bGone)
        b.reset();
    // Null for "b" once bGone has destroyed it, so such a row has to type somewhere else.
    QWindow *target = typedIn == u"a"_s ? &a : typedIn == u"b"_s ? b.get() : &other;
    // Only `other` is activated here. A key for a or b is sent without changing the active window,
    // which is what makes the row with a behind b possible.
    if (target == &other)
        QVERIFY(showActive(other));
    QTest::keyClick(target, Qt::Key_Space);
    QCOMPARE(seen, heard);
}

// Two handlers on space, A added before B, both declining, then two presses. Modes change A's
// or B's registration first.
void InputMonitorTest::removedHandlersStayRemoved_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("callsOfA");
    QTest::addColumn<int>("callsOfB");
    QTest::addColumn<bool>("activeA");

    QTest::newRow("both installed") << u"none"_s << 2 << 2 << true;
    QTest::newRow("A removed") << u"remove"_s << 0 << 2 << false;
    QTest::newRow("A removed twice") << u"removeTwice"_s << 0 << 2 << false;
    // The first press still counts, the second finds no registration: 1 call for A, while B hears
    // both.
    QTest::newRow("A removes itself in its call") << u"selfRemove"_s << 1 << 2 << false;
    // B is removed while the first press is being handed round and before its turn, so it must be
    // skipped in that same round: 0 calls, not 1.
    QTest::newRow("A removes B in its call") << u"removeB"_s << 2 << 0 << true;
    QTest::newRow("A's context destroyed") << u"contextGone"_s << 0 << 2 << false;
    QTest::newRow("A's token moved") << u"move"_s << 2 << 2 << true;
    // A token may outlive its monitor and then reports that it is not active.
    QTest::newRow("monitor destroyed") << u"monitorGone"_s << 0 << 0 << false;
}

void InputMonitorTest::removedHandlersStayRemoved()
{
    QFETCH(QString, mode);
    QFETCH(int, callsOfA);
    QFETCH(int, callsOfB);
    QFETCH(bool, activeA);

    RecordingWindow window;
    window.show();
    auto monitor = std::make_unique<InputMonitor>();
    // Separate from the window so that it can be destroyed while the window goes on receiving
    // keys.
    auto contextOfA = std::make_unique<QObject>();
    int a = 0;
    int b = 0;
    // Declared empty ahead of the handlers because A's lambda refers to both tokens; they are
    // filled before the first press.
    InputMonitor::Token tokenA;
    InputMonitor::Token tokenB;
    tokenA = monitor->addKeyHandler(contextOfA.get(), {Qt::Key_Space}, [&](const QKeyEvent &) {
        ++a;
        // The lambda reads `mode` again after removing its own registration, so the callable has
        // to stay alive until it returns.
        if (mode == u"selfRemove")
            tokenA.remove();
        if (mode == u"removeB")
            tokenB.remove();
        return false;
    });
    tokenB = monitor->addKeyHandler(&window, {Qt::Key_Space}, [&](const QKeyEvent &) {
        ++b;
        return false;
    });

    std::optional<InputMonitor::Token> movedA;
    if (mode == u"remove" || mode == u"removeTwice")
        tokenA.remove();
    // Removing a token that is already removed must change nothing.
    if (mode == u"removeTwice")
        tokenA.remove();
    if (mode == u"contextGone")
        contextOfA.reset();
    if (mode == u"move")
        movedA.emplace(std::move(tokenA));
    if (mode == u"monitorGone")
        monitor.reset();

    QTest::keyClick(&window, Qt::Key_Space);
    QTest::keyClick(&window, Qt::Key_Space);
    QCOMPARE(a, callsOfA);
    QCOMPARE(b, callsOfB);
    // Both handlers decline, so the window gets both presses in every mode, even without a
    // monitor.
    QCOMPARE(window.keys.size(), 2);
    // After a move the registration is reached through the new token, and the old one must report
    // that it is not active.
    QCOMPARE((movedA ? *movedA : tokenA).isActive(), activeA);
    QVERIFY(!movedA || !tokenA.isActive());
}

TAVRINO_GUI_TEST_MAIN(InputMonitorTest)
#include "tst_inputmonitor.moc"
