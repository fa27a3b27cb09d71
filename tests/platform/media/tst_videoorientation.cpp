// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/media/VideoOrientation.h"
#include "support/TestEnvironment.h"

#include <QtTest>
#include <limits>

using namespace tavrino;

// Checks VideoOrientation::extraTurn with a table and no player: the data slot lists a shown size,
// a reference size and the expected turn, and the test slot compares them row by row. The expected
// turn is 270 where one size is portrait and the other is not, and 0 for a square clip or an
// unusable size.
class VideoOrientationTest : public QObject
{
    Q_OBJECT

private slots:
    void extraTurnMatchesTheReference_data();
    void extraTurnMatchesTheReference();
};

void VideoOrientationTest::extraTurnMatchesTheReference_data()
{
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSizeF>("reference");
    QTest::addColumn<int>("turn");

    // Comparisons with NaN are false, so a check such as width <= 0 lets it through; hence a row
    // of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("landscape, landscape reference") << QSize(1920, 1080) << QSizeF(4032, 3024) << 0;
    QTest::newRow("portrait, portrait reference") << QSize(1080, 1920) << QSizeF(1080, 1920) << 0;
    QTest::newRow("portrait, landscape reference") << QSize(1080, 1920) << QSizeF(1920, 1080) << 270;
    QTest::newRow("landscape, portrait reference") << QSize(1920, 1080) << QSizeF(3024, 4032) << 270;
    QTest::newRow("square, portrait reference") << QSize(1080, 1080) << QSizeF(1080, 1920) << 0;
    QTest::newRow("square, landscape reference") << QSize(1080, 1080) << QSizeF(1920, 1080) << 0;
    // A square reference counts as not portrait, so the 1080x1920 clip is turned.
    QTest::newRow("portrait, square reference") << QSize(1080, 1920) << QSizeF(1000, 1000) << 270;
    QTest::newRow("no reference") << QSize(1080, 1920) << QSizeF() << 0;
    QTest::newRow("reference with a zero side") << QSize(1080, 1920) << QSizeF(1920, 0) << 0;
    QTest::newRow("reference not a number") << QSize(1080, 1920) << QSizeF(nan, 1080) << 0;
    // A default QSize is -1 by -1, hence invalid.
    QTest::newRow("nothing shown yet") << QSize() << QSizeF(1920, 1080) << 0;
}

void VideoOrientationTest::extraTurnMatchesTheReference()
{
    QFETCH(QSize, shown);
    QFETCH(QSizeF, reference);
    QFETCH(int, turn);

    QCOMPARE(VideoOrientation::extraTurn(shown, reference), turn);
}

TAVRINO_TEST_MAIN(VideoOrientationTest)
#include "tst_videoorientation.moc"
