// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerHarness.h"
#include "PlayerQmlWindow.h"
#include "app/playerwindow/ThumbnailWall.h"
#include "support/TestEnvironment.h"

#include <QPainter>
#include <QtQml/qqmlextensionplugin.h>

#include <limits>

// Pulls in the statically linked QML module; without it the import of Tavrino in the QML below
// could not find its types.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// The required properties have to be passed in when the window is created, which the fixture does;
// leaving one out makes creation fail. Size and cell size matter to the tests: 1920 / 120 gives
// the 16 columns they expect. The tests find items by objectName.
const QByteArray titleFrameQml = R"(
import QtQuick
import Tavrino

Window {
    id: root
    required property SlideshowPlayerViewModel viewModel
    required property string title
    required property string subtitle
    width: 1920
    height: 1080
    color: "black"
    TitleFrameView {
        objectName: "titleFrame"
        anchors.fill: parent
        title: root.title
        subtitle: root.subtitle
        viewModel: root.viewModel
        cellSize: 120
    }
}
)";

// A 160 x 160 thumbnail of one colour.
QImage thumbnail(const QColor &colour)
{
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Spreads the hues evenly so that neighbouring thumbnails can be told apart: 40 images lie 9
// degrees apart, from 0 to 351. A count of 0 skips the loop and so the division.
QList<QImage> colouredThumbnails(int count)
{
    QList<QImage> thumbnails;
    for (int index = 0; index < count; ++index)
        thumbnails << thumbnail(QColor::fromHsv(index * 360 / count % 360, 255, 220));
    return thumbnails;
}

// A player over fakes whose title frame shows in a window of its own. With `items`, the player
// starts from the beginning, so the title frame loads their thumbnails.
struct TitleFrameFixture
{
    // Declared before the view, so it is destroyed after it: the window is gone before the model
    // its QML is bound to.
    PlayerHarness h;
    std::unique_ptr<PlayerQmlWindow> view;

    TitleFrameFixture(const QString &title, const QString &subtitle, int items)
    {
        QList<ItemSpec> specs;
        for (int index = 0; index < items; ++index)
            specs << photo(u"p%1"_s.arg(index));
        h.makePlaylist(specs);
        SlideshowPlayerViewModel &model = h.make();
        // Without items the player is never started, which gives the tests a title frame with no
        // thumbnails. With items, settle() comes before the window is made, so the view starts
        // with what has been loaded by then.
        if (items > 0) {
            model.start(h.playlist.get(), 0, false);
            h.settle();
        }
        view = std::make_unique<PlayerQmlWindow>(
            titleFrameQml,
            QVariantMap{{u"viewModel"_s, QVariant::fromValue(&model)}, {u"title"_s, title}, {u"subtitle"_s, subtitle}});
    }
};

} // namespace

// The first tests call the static functions of ThumbnailWall directly and check layout,
// composition and blur on plain images. The later ones build a TitleFrameFixture, show the QML
// view and look at its items and at a grab of the window.
class TitleFrameViewTest : public QObject
{
    Q_OBJECT

private slots:
    void layoutFromSize_data();
    void layoutFromSize();
    void cellsRepeatThumbnailsInReadingOrder_data();
    void cellsRepeatThumbnailsInReadingOrder();
    void emptyWallIsGray();
    void blurSoftensEdges();
    void viewShowsTitleAndThumbnails();
    void subtitleAbsentWhenNone();
    void longTitleWrapsCentred();
};

void TitleFrameViewTest::layoutFromSize_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<qreal>("cellSize");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");

    // Columns round down, as only whole cells count: 1920 / 120 = 16. Rows round down and gain
    // one, so that the bottom is covered: 1080 / 120 = 9, plus 1.
    QTest::newRow("full HD") << QSizeF(1920, 1080) << 120.0 << 16 << 10;
    // 90 / 120 rounds down to 0 and is raised to one column; 300 / 120 rounds down to 2, plus 1
    // makes 3 rows.
    QTest::newRow("narrower than a cell") << QSizeF(90, 300) << 120.0 << 1 << 3;
    // 1199.9 / 120 is just under 10, so 9 columns. The height fits exactly one cell and still gets
    // the extra row.
    QTest::newRow("just under a column more") << QSizeF(1199.9, 120) << 120.0 << 9 << 2;
    QTest::newRow("empty") << QSizeF(0, 0) << 120.0 << 1 << 1;
    // This row and the next two hold cell sizes that give no usable quotient; the layout falls
    // back to a single cell.
    QTest::newRow("zero cell size") << QSizeF(1920, 1080) << 0.0 << 1 << 1;
    QTest::newRow("infinite cell size") << QSizeF(1920, 1080) << std::numeric_limits<qreal>::infinity() << 1 << 1;
    QTest::newRow("not a number") << QSizeF(1920, 1080) << std::numeric_limits<qreal>::quiet_NaN() << 1 << 1;
    // The quotient would overflow an int. The expected result is that of a cell size of one point:
    // 1920 columns and 1080 + 1 rows.
    QTest::newRow("cells under a point") << QSizeF(1920, 1080) << 1e-300 << 1920 << 1081;
}

void TitleFrameViewTest::layoutFromSize()
{
    QFETCH(QSizeF, size);
    QFETCH(qreal, cellSize);
    QFETCH(int, columns);
    QFETCH(int, rows);

    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(ThumbnailWall::layoutFor(size, cellSize), (ThumbnailWall::Layout{columns, rows}));
}

void TitleFrameViewTest::cellsRepeatThumbnailsInReadingOrder_data()
{
    // The wall has 24 cells: 40 thumbnails are more than it can show, one fills every cell, and
    // seven wrap in the middle of a row, so cell 8 shows thumbnail 1.
    QTest::addColumn<int>("count");
    QTest::newRow("forty") << 40;
    QTest::newRow("one") << 1;
    QTest::newRow("seven") << 7;
}

// Cell i shows thumbnail i modulo their number, filling the cell; the columns share the width.
void TitleFrameViewTest::cellsRepeatThumbnailsInReadingOrder()
{
    QFETCH(int, count);

    const QList<QImage> thumbnails = colouredThumbnails(count);
    const QSizeF size(1000, 250);
    // At a scale of 1.0 points and pixels are the same, so positions below can be read directly
    // from the image.
    const QImage wall = ThumbnailWall::composeWall(thumbnails, size, 120, 1.0);
    QCOMPARE(wall.size(), QSize(1000, 250));
    // 8 columns of 125 points, 3 rows of 120 (2 fit, plus one cut at the bottom).
    const int columns = 8;
    for (int cell = 0; cell < columns * 3; ++cell) {
        const int row = cell / columns;
        const int column = cell % columns;
        // The last row starts at 240 and its centre at 300 lies below the image, so the sample is
        // held at the last pixel line, 249.
        const QPoint centre(column * 125 + 62, std::min(row * 120 + 60, 249));
        // Read back from the source image and not from the HSV colour, so both sides have gone
        // through the same rounding to pixels.
        const QColor expected = thumbnails[cell % count].pixelColor(80, 80);
        QCOMPARE(wall.pixelColor(centre), expected);
        // Scaled to fill: the cell's corners are covered too.
        QCOMPARE(wall.pixelColor(column * 125 + 1, row * 120 + 1), expected);
    }
}

void TitleFrameViewTest::emptyWallIsGray()
{
    // A scale of 2.0 doubles the pixels but not the layout: 400 x 300 points become 800 x 600
    // pixels, and pixel (100, 500) is point (50, 250), inside a cell.
    const QImage wall = ThumbnailWall::composeWall({}, QSizeF(400, 300), 120, 2.0);
    QCOMPARE(wall.size(), QSize(800, 600));
    const QColor cell = wall.pixelColor(100, 500);
    // With no thumbnails a cell is a translucent gray, 30 % opaque, instead of being left empty.
    QCOMPARE(cell.alpha(), qRound(0.3 * 255));
    QCOMPARE(cell.red(), cell.blue());
}

void TitleFrameViewTest::blurSoftensEdges()
{
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // The temporary painter ends with this statement, so nothing is painting on the image any more
    // when it is blurred.
    QPainter(&image).fillRect(QRect(200, 0, 200, 200), Qt::white);
    const QImage soft = ThumbnailWall::blurred(image, 20);
    QCOMPARE(soft.size(), image.size());
    // Far from the edge the colours stay; at the edge they mix.
    QVERIFY(soft.pixelColor(10, 100).red() < 10);
    QVERIFY(soft.pixelColor(390, 100).red() > 245);
    const int middle = soft.pixelColor(200, 100).red();
    // The range is wide on purpose: it asks for a mix of black and white at the edge, not for one
    // exact blur curve.
    QVERIFY2(middle > 60 && middle < 195, QByteArray::number(middle));
    // A null image comes back as a null image.
    QCOMPARE(ThumbnailWall::blurred(QImage(), 20), QImage());
}

void TitleFrameViewTest::viewShowsTitleAndThumbnails()
{
    TitleFrameFixture f(u"Sommer in Apulien"_s, u"3. Juni – 17. Juni 2025"_s, 40);
    QCOMPARE(f.h.model->titleFrameThumbnails().size(), 40);
    QVERIFY(f.view->show());
    auto *frame = f.view->find("titleFrame");
    QVERIFY(frame);
    QCOMPARE(frame->property("columns").toInt(), 16);
    QCOMPARE(frame->property("rows").toInt(), 10);
    QCOMPARE(f.view->find<ThumbnailWall>("thumbnailWall")->thumbnailCount(), 40);
    QCOMPARE(f.view->find("title")->property("text").toString(), u"Sommer in Apulien"_s);
    QVERIFY(f.view->find("subtitle")->isVisible());

    // The wall shows the thumbnails' colours, darkened, and no longer gray.
    const QImage frameImage = f.view->window->grabWindow();
    const QColor corner = frameImage.pixelColor(20, 20);
    // The sample lies in the first cell, whose thumbnail is pure red with a value of 220. A gray
    // wall would have a saturation near 0, and a value under 140 shows that the wall has been
    // darkened.
    QVERIFY(corner.saturation() > 60);
    QVERIFY(corner.value() < 200 * 0.7);
    f.view->screenshot(u"title-frame"_s);
}

void TitleFrameViewTest::subtitleAbsentWhenNone()
{
    TitleFrameFixture f(u"Ohne Datum"_s, QString(), 0);
    QVERIFY(f.view->show());
    // The item still exists without a subtitle and is only hidden, so find() can be used on it.
    QVERIFY(!f.view->find("subtitle")->isVisible());
    QVERIFY(f.view->find("title")->isVisible());
    QCOMPARE(f.view->find<ThumbnailWall>("thumbnailWall")->thumbnailCount(), 0);
    // The columns depend on size alone, so they are the same 16 without any thumbnail.
    QCOMPARE(f.view->find("titleFrame")->property("columns").toInt(), 16);
}

void TitleFrameViewTest::longTitleWrapsCentred()
{
    const QString title = u"Eine sehr lange Reise durch die Dolomiten, das Etschtal und den Gardasee im Herbst"_s;
    TitleFrameFixture f(title, u"2024"_s, 3);
    QVERIFY(f.view->show());
    QQuickItem *text = f.view->find("title");
    QVERIFY(text->property("lineCount").toInt() > 1);
    // At most 1840 wide, which leaves 40 on each side of the centred text.
    QVERIFY(text->width() <= 1920 - 80);
    // Mapped to the scene because the item's own x is relative to its parent; the middle has to
    // lie within one unit of 1920 / 2 = 960.
    const QPointF centre = text->mapToScene(QPointF(text->width() / 2, 0));
    QVERIFY(qAbs(centre.x() - 960) < 1);
}

TAVRINO_GUI_TEST_MAIN(TitleFrameViewTest)

#include "tst_titleframeview.moc"
