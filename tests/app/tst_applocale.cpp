// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/AppLocale.h"
#include "model/MediaItemMetadata.h"
#include "support/TestEnvironment.h"

#include <QQmlEngine>
#include <QQmlExpression>
#include <QTimeZone>
#include <QtTest>

using namespace tavrino;
using namespace Qt::StringLiterals;

class AppLocaleTest : public QObject
{
    Q_OBJECT

private slots:
    void datesAndNumbersAreGermanWhateverTheSystem_data();
    void datesAndNumbersAreGermanWhateverTheSystem();
    void cleanup() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
};

void AppLocaleTest::datesAndNumbersAreGermanWhateverTheSystem_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("fullDate");
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("number");
    const QString germany = u"Freitag, 14. Januar 2022"_s;
    QTest::newRow("C") << u"C"_s << u"de_DE"_s << germany << u"14.01.2022, 18:30"_s << u"12.345"_s;
    QTest::newRow("en_US") << u"en_US"_s << u"de_DE"_s << germany << u"14.01.2022, 18:30"_s << u"12.345"_s;
    QTest::newRow("fr_FR") << u"fr_FR"_s << u"de_DE"_s << germany << u"14.01.2022, 18:30"_s << u"12.345"_s;
    QTest::newRow("de_DE") << u"de_DE"_s << u"de_DE"_s << germany << u"14.01.2022, 18:30"_s << u"12.345"_s;
    QTest::newRow("de_AT") << u"de_AT"_s << u"de_AT"_s << u"Freitag, 14. Jänner 2022"_s << u"14.01.2022, 18:30"_s
                           << u"12\u00a0345"_s;
    QTest::newRow("de_CH") << u"de_CH"_s << u"de_CH"_s << germany << u"14.01.2022, 18:30"_s << u"12’345"_s;
}

void AppLocaleTest::datesAndNumbersAreGermanWhateverTheSystem()
{
    QFETCH(QString, system);
    QFETCH(QString, chosen);
    QFETCH(QString, fullDate);
    QFETCH(QString, dateTime);
    QFETCH(QString, number);
    const QLocale locale = AppLocale::choose(QLocale(system));
    QCOMPARE(locale.name(), chosen);
    QLocale::setDefault(locale);

    const QTimeZone berlin("Europe/Berlin");
    const QDateTime evening(QDate(2022, 1, 14), QTime(18, 30), berlin);
    using Style = MediaItemMetadata::DateStyle;
    QCOMPARE(MediaItemMetadata::formatDate(evening, Style::full, Style::none, QLocale(), berlin), fullDate);
    QCOMPARE(MediaItemMetadata::dateTimeText(evening, QLocale(), berlin), dateTime);
    QCOMPARE(QLocale().toString(12345), number);

    // QML's locale is the same one.
    QQmlEngine engine;
    QQmlExpression expression(engine.rootContext(), nullptr,
                              u"Qt.locale().name + ' ' + Number(12345).toLocaleString(Qt.locale(), 'f', 0)"_s);
    QCOMPARE(expression.evaluate().toString(), chosen + u' ' + number);
}

TAVRINO_TEST_MAIN(AppLocaleTest)
#include "tst_applocale.moc"
