// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/WindowCursorControl.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QWindow>

#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace tavrino;

namespace {

// A window that is gone reads as -1.
int shapeOf(const QPointer<QWindow> &window)
{
    // QPointer turns null by itself when its window is destroyed, so a window deleted in a step
    // reaches the -1 branch instead of a dangling pointer.
    return window ? int(window->cursor().shape()) : -1;
}

} // namespace

// One table drives one test body: each row plays its steps on two fresh windows, then compares the
// end state of the control and of both windows.
class WindowCursorControlTest : public QObject
{
    Q_OBJECT

private slots:
    void hideAndShowStayBalanced_data();
    void hideAndShowStayBalanced();
};

// The control starts on the first window (cross cursor); the second has an I-beam. Steps: hide,
// show, moveToSecond (setWindow), deleteFirst, destroyControl.
void WindowCursorControlTest::hideAndShowStayBalanced_data()
{
    // Each step is a word that the loop in the test body maps to one call. A new word needs its
    // own branch there, because an unmatched word does nothing.
    QTest::addColumn<QStringList>("steps");
    // Compared only while the control still exists; rows that end in destroyControl are judged by
    // the two shapes alone.
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("firstShape");
    QTest::addColumn<int>("secondShape");

    // Stored as int because QFETCH needs the column's exact type and shapeOf returns int.
    const int blank = Qt::BlankCursor;
    const int cross = Qt::CrossCursor;
    const int beam = Qt::IBeamCursor;
    QTest::newRow("hide") << QStringList{u"hide"_s} << true << blank << beam;
    QTest::newRow("hide, show") << QStringList{u"hide"_s, u"show"_s} << false << cross << beam;
    // Hiding is a state and not a count, so a single show undoes two hides.
    QTest::newRow("hide twice, show once") << QStringList{u"hide"_s, u"hide"_s, u"show"_s} << false << cross << beam;
    QTest::newRow("show without hide") << QStringList{u"show"_s, u"show"_s} << false << cross << beam;
    // The surplus show leaves no credit behind, and the next hide still blanks the cursor.
    QTest::newRow("show twice, hide again")
        << QStringList{u"hide"_s, u"show"_s, u"show"_s, u"hide"_s} << true << blank << beam;
    // Changing windows gives the first its cross back and blanks the second, while the control
    // stays hidden throughout.
    QTest::newRow("hidden cursor moves with the window")
        << QStringList{u"hide"_s, u"moveToSecond"_s} << true << cross << blank;
    QTest::newRow("moved, then shown") << QStringList{u"hide"_s, u"moveToSecond"_s, u"show"_s} << false << cross
                                       << beam;
    QTest::newRow("moved, then hidden") << QStringList{u"moveToSecond"_s, u"hide"_s} << true << cross << blank;
    QTest::newRow("window gone while hidden")
        << QStringList{u"hide"_s, u"deleteFirst"_s, u"show"_s} << false << -1 << beam;
    // The hidden state outlives the window it began on and is applied to the next one set.
    QTest::newRow("window gone, later window hidden")
        << QStringList{u"hide"_s, u"deleteFirst"_s, u"moveToSecond"_s} << true << -1 << blank;
    QTest::newRow("control gone while hidden") << QStringList{u"hide"_s, u"destroyControl"_s} << false << cross << beam;
    QTest::newRow("control outlives its window")
        << QStringList{u"hide"_s, u"deleteFirst"_s, u"destroyControl"_s} << false << -1 << beam;
}

void WindowCursorControlTest::hideAndShowStayBalanced()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, hidden);
    QFETCH(int, firstShape);
    QFETCH(int, secondShape);

    QPointer<QWindow> first = new QWindow;
    first->setCursor(Qt::CrossCursor);
    first->show();
    // Holds the QPointer by reference, so after a deleteFirst step it deletes null, which does
    // nothing. It also runs when a failed comparison returns early.
    const auto deleteFirst = qScopeGuard([&first] { delete first.data(); });
    QWindow second;
    second.setCursor(Qt::IBeamCursor);
    second.show();
    auto control = std::make_unique<WindowCursorControl>(first);

    for (const QString &step : std::as_const(steps)) {
        if (step == u"hide")
            control->hideCursor();
        else if (step == u"show")
            control->showCursor();
        else if (step == u"moveToSecond")
            control->setWindow(&second);
        else if (step == u"deleteFirst")
            delete first.data();
        else if (step == u"destroyControl")
            control.reset();
    }
    // destroyControl leaves this pointer null; the shapes below are still checked, which shows
    // what the destructor restored.
    if (control)
        QCOMPARE(control->isCursorHidden(), hidden);
    QCOMPARE(shapeOf(first), firstShape);
    QCOMPARE(shapeOf(&second), secondShape);
}

TAVRINO_GUI_TEST_MAIN(WindowCursorControlTest)
#include "tst_windowcursorcontrol.moc"
