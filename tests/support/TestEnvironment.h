// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QtTest>

namespace tavrino::test {

// Gives the test process a private HOME and XDG folders (store, cache, settings), a German
// locale and the Europe/Berlin zone, before any Qt object exists.
void prepareIsolatedEnvironment(const char *testName);

// Switches the process time zone for the lifetime of the object (TZ plus tzset, so both Qt and
// the C library see it), and restores the previous zone afterwards.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const QByteArray &zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    QByteArray m_previous;
};

// The repository's source folder, for committed test data.
QString sourceDir();

} // namespace tavrino::test

// Like QTEST_MAIN, with the isolated environment prepared first. Use QTEST_GUILESS_MAIN-style
// variants through the application type argument.
#define TAVRINO_TEST_MAIN_APP(TestObject, AppType)                                                                     \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        tavrino::test::prepareIsolatedEnvironment(#TestObject);                                                        \
        AppType app(argc, argv);                                                                                       \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

#define TAVRINO_TEST_MAIN(TestObject) TAVRINO_TEST_MAIN_APP(TestObject, QCoreApplication)
#define TAVRINO_GUI_TEST_MAIN(TestObject) TAVRINO_TEST_MAIN_APP(TestObject, QGuiApplication)
