// SPDX-License-Identifier: GPL-3.0-or-later
#include "QuickTestItems.h"
#include "RowFixture.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Shows media item rows in a real window over fakes and checks which of their parts are visible,
// how the thumbnail is painted and what a screen reader is told. A test fills the fake library and
// geocoder, builds the items and a RowsWindow, and then pumps the fixture until the row's model
// has loaded, since results arrive only through the fake scheduler and the event loop. Rows and
// their parts are found by object name. The window uses the fixture's engine, store and services
// by pointer, so the fixture has to be declared first.
Q_IMPORT_QML_PLUGIN(TavrinoPlugin)
Q_DECLARE_METATYPE(tavrino::MediaKind)

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

namespace {

// Rows of the items one under the other, as the editor's list shows them.
const QByteArray rowsQml = R"(
import QtQuick
import QtQuick.Controls
import Tavrino

ApplicationWindow {
    id: root
    required property list<MediaItem> items
    required property MediaAvailabilityStore store
    required property LibraryServices services
    width: 460
    height: rows.implicitHeight
    Column {
        id: rows
        width: root.width
        Repeater {
            model: root.items
            MediaItemRow {
                required property MediaItem modelData
                objectName: "row" + modelData.localIdentifier
                width: rows.width
                leftPadding: 12
                rightPadding: 12
                item: modelData
                availabilityStore: root.store
                services: root.services
            }
        }
    }
}
)";

// Given in UTC, while the accessible name is expected to say 18:30. That fits a time zone two
// hours ahead in July, such as Berlin.
const QDateTime takenAt = QDateTime::fromString(u"2024-07-14T16:30:00Z"_s, Qt::ISODate);
// Has to differ clearly from the row's background and placeholder, because near() decides by this
// colour whether the picture is on screen.
const QColor thumbnailColour(30, 140, 200);

// A single colour, so scaling or cropping the picture to the block does not change what a sampled
// pixel shows.
QImage picture(const QColor &colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The fixture's rows in a window of their own.
struct RowsWindow
{
    RowsWindow(RowFixture &f, const QList<MediaItem *> &items) : fixture(f)
    {
        QQmlComponent component(&f.engine);
        component.setData(rowsQml, QUrl());
        // The QML property is a list of MediaItem, which the engine fills from a list of QObject
        // pointers.
        QList<QObject *> objects(items.begin(), items.end());
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{u"items"_s, QVariant::fromValue(objects)},
                                                   {u"store"_s, QVariant::fromValue(&f.availabilityStore)},
                                                   {u"services"_s, QVariant::fromValue(&f.services)}})));
        // The constructor does not fail: the window stays null and the reason is logged, so each
        // test verifies window before using it.
        if (!window)
            qWarning().noquote() << component.errorString();
    }

    // The QML names a row "row" plus the identifier, "rowa" for "a", so identifiers have to be
    // unique within one window.
    QQuickItem *row(const QString &localIdentifier) const
    {
        return findItem(window->contentItem(), u"row"_s + localIdentifier);
    }
    // Searches inside one row only, since every row has parts of the same names.
    QQuickItem *part(const QString &localIdentifier, const QString &name) const
    {
        QQuickItem *shown = row(localIdentifier);
        return shown ? findItem(shown, name) : nullptr;
    }
    // isVisible() is also false when a parent is hidden. A part that does not exist counts as not
    // shown, just like a hidden one.
    bool isShown(const QString &localIdentifier, const QString &name) const
    {
        QQuickItem *item = part(localIdentifier, name);
        return item && item->isVisible();
    }
    // False as long as the row or its model cannot be found, so it can be polled from the start.
    bool loaded(const QString &localIdentifier) const
    {
        QQuickItem *shown = row(localIdentifier);
        QObject *model = shown ? shown->findChild<QObject *>(u"rowModel"_s) : nullptr;
        return model && !model->property("isLoading").toBool();
    }

    // Pumps first, so that results still waiting in the scheduler or the event loop reach the row
    // before the frame is rendered.
    QImage grab()
    {
        fixture.pump();
        return window->grabWindow();
    }

    bool screenshot(const QString &name)
    {
        fixture.pump();
        return saveScreenshot(*window, name);
    }

    RowFixture &fixture;
    std::unique_ptr<QQuickWindow> window;
};

// Each channel may be off by up to 11, which leaves room for small rendering differences: a red of
// 41 still matches 30, 42 does not. Alpha is ignored.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
        && std::abs(a.blue() - b.blue()) < 12;
}

} // namespace

class MediaItemRowTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the first test. The expected date 14.07.2024 is in German
    // format, so the default locale must not depend on the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void badgesFollowTheItem_data()
    {
        QTest::addColumn<MediaKind>("kind");
        QTest::addColumn<bool>("inLibrary");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("favorite");
        QTest::addColumn<bool>("located");
        QTest::addColumn<bool>("local");
        // kindBadge, durationBadge, locationMark, favoriteMark, dateText, placeLabel, availabilityBadge
        QTest::addColumn<QList<bool>>("shown");

        // A plain photo shows nothing but its date; the rows below add one or more marks to that.
        QTest::newRow("photo") << MediaKind::photo << true << 0.0 << false << false << false
                               << QList<bool>{false, false, false, false, true, false, false};
        QTest::newRow("Live Photo") << MediaKind::livePhoto << true << 0.0 << false << false << false
                                    << QList<bool>{true, false, false, false, true, false, false};
        // The only row with a length, a place and a favourite mark. It shows everything except the
        // availability badge, as the asset is not local.
        QTest::newRow("video of 75 s, located favourite") << MediaKind::video << true << 75.0 << true << true << false
                                                          << QList<bool>{true, true, true, true, true, true, false};
        QTest::newRow("locally stored panorama") << MediaKind::panorama << true << 0.0 << false << false << true
                                                 << QList<bool>{false, false, false, false, true, false, true};
        // Without an asset there is no date, length or place. The kind badge remains, because the
        // kind is stored in the item itself.
        QTest::newRow("missing video") << MediaKind::video << false << 0.0 << false << false << false
                                       << QList<bool>{true, false, false, false, false, false, false};
    }

    void badgesFollowTheItem()
    {
        QFETCH(MediaKind, kind);
        QFETCH(bool, inLibrary);
        QFETCH(double, duration);
        QFETCH(bool, favorite);
        QFETCH(bool, located);
        QFETCH(bool, local);
        QFETCH(QList<bool>, shown);

        RowFixture f;
        if (inLibrary) {
            AssetBuilder asset(u"a"_s);
            asset.created(takenAt).duration(duration).favorite(favorite);
            // Only a video changes the asset. For a Live Photo or a panorama it stays a plain
            // photo, so their badges have to follow the item's kind.
            if (kind == MediaKind::video)
                asset.video(duration);
            if (located)
                asset.located(52.52, 13.405);
            f.library.addAsset(asset);
            f.library.setImage(u"a"_s, picture(thumbnailColour));
        }
        // Answers for any coordinates; the rows that are not located must still show no place.
        f.geocoder.setDefaultAnswer(ReverseGeocoding::Result::found(u"Berlin, Berlin"_s));
        f.setLocal(u"a"_s, local);
        RowsWindow view(f, {f.item(u"a"_s, kind, 0)});
        QVERIFY(view.window);
        view.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        // The comma expression pumps on each retry, because the fake timers do not advance by
        // themselves. The extra parentheses keep the macro from reading the comma as a second
        // argument.
        QTRY_VERIFY((f.pump(), view.loaded(u"a"_s)));
        // The picture can arrive after the model has finished loading, and the pixel check below
        // needs it on screen.
        if (inLibrary)
            QTRY_VERIFY((f.pump(), view.isShown(u"a"_s, u"thumbnail"_s)));

        // Must keep the sequence of the bool list in the data function, as the two are matched by
        // index.
        const QStringList parts{u"kindBadge"_s, u"durationBadge"_s, u"locationMark"_s,     u"favoriteMark"_s,
                                u"dateText"_s,  u"placeLabel"_s,    u"availabilityBadge"_s};
        for (qsizetype index = 0; index < parts.size(); ++index)
            QVERIFY2(view.isShown(u"a"_s, parts[index]) == shown[index], qPrintable(parts[index]));
        QCOMPARE(view.isShown(u"a"_s, u"placeholder"_s), !inLibrary);
        // The position counts from 1 while the stored order starts at 0.
        QCOMPARE(view.part(u"a"_s, u"positionText"_s)->property("text").toString(), u"#1"_s);

        // The thumbnail fills its block inside rounded corners; a missing asset shows no picture.
        const QImage frame = view.grab();
        QQuickItem *block = view.part(u"a"_s, u"thumbnailBlock"_s);
        // Mapped to window coordinates, which serve directly as pixel positions in the grabbed
        // frame. This holds at a device pixel ratio of 1.
        const QPointF centre = block->mapToScene(QPointF(block->width() / 2, block->height() / 2));
        // Half a pixel inside the block's corner, where the rounding has to cut the picture away.
        const QPointF corner = block->mapToScene(QPointF(0.5, 0.5));
        QCOMPARE(near(frame.pixelColor(centre.toPoint()), thumbnailColour), inLibrary);
        QVERIFY(!near(frame.pixelColor(corner.toPoint()), thumbnailColour));
    }

    void accessibleNameIsTheRowsText()
    {
        RowFixture f;
        f.library.addAsset(AssetBuilder(u"a"_s).video(75).favorite().located(52.52, 13.405).created(takenAt));
        f.geocoder.setDefaultAnswer(ReverseGeocoding::Result::found(u"Berlin, Berlin"_s));
        // Order 4 turns up as "Position 5" in the expected text, and the asset's 75 seconds as
        // 1:15.
        RowsWindow view(f, {f.item(u"a"_s, MediaKind::video, 4)});
        QVERIFY(view.window);
        QTRY_VERIFY((f.pump(), view.loaded(u"a"_s)));
        QCOMPARE(view.part(u"a"_s, u"placeName"_s)->property("text").toString(), u"Berlin, Berlin"_s);
        // Set only after the row has loaded, so the name has to pick up a later change in the
        // availability store.
        f.setLocal(u"a"_s, true);
        QQuickItem *row = view.row(u"a"_s);
        // Accessible is an attached property: its name resolves only through the imports of the
        // row's QML context, so a plain property() call would not find it.
        QCOMPARE(
            QQmlProperty(row, u"Accessible.name"_s, qmlContext(row)).read().toString(),
            u"Video, 14.07.2024, 18:30, 1:15, Favorit, Aufnahmeort: Berlin, Berlin, Lokal verfügbar, Position 5"_s);
    }

    // One row of each kind, for the README.
    void screenshotOfEachKind()
    {
        RowFixture f;
        f.library.addAsset(AssetBuilder(u"Foto"_s).created(takenAt));
        f.library.setImage(u"Foto"_s, picture(QColor(222, 170, 90)));
        // One minute more for each asset, so that the rows show different times.
        f.library.addAsset(AssetBuilder(u"Live"_s).subtypes(MediaSubtype::photoLive).created(takenAt.addSecs(60)));
        f.library.setImage(u"Live"_s, picture(QColor(120, 180, 110)));
        f.library.addAsset(AssetBuilder(u"Pano"_s).subtypes(MediaSubtype::photoPanorama).created(takenAt.addSecs(120)));
        // A picture that cannot be read shows the kind's placeholder.
        FakePhotoLibrary::Script unreadable;
        unreadable.failure = PhotoError{PhotoError::unreadable, u"Unlesbar"_s};
        f.library.setScript(FakePhotoLibrary::RequestKind::image, u"Pano"_s, unreadable);
        f.library.addAsset(AssetBuilder(u"Video"_s).video(75).created(takenAt.addSecs(180)));
        f.library.setImage(u"Video"_s, picture(QColor(90, 120, 200)));
        f.library.addAsset(AssetBuilder(u"Ort"_s).favorite().located(52.52, 13.405).created(takenAt.addSecs(240)));
        f.library.setImage(u"Ort"_s, picture(QColor(200, 110, 140)));
        f.library.addAsset(AssetBuilder(u"Lokal"_s).created(takenAt.addSecs(300)));
        f.library.setImage(u"Lokal"_s, picture(QColor(150, 150, 160)));
        f.geocoder.setDefaultAnswer(ReverseGeocoding::Result::found(u"Berlin, Berlin"_s));
        f.setLocal(u"Lokal"_s, true);
        const QList<MediaItem *> items{
            f.item(u"Foto"_s, MediaKind::photo, 0),    f.item(u"Live"_s, MediaKind::livePhoto, 1),
            f.item(u"Pano"_s, MediaKind::panorama, 2), f.item(u"Video"_s, MediaKind::video, 3),
            f.item(u"Ort"_s, MediaKind::photo, 4),     f.item(u"Lokal"_s, MediaKind::photo, 5)};
        RowsWindow view(f, items);
        QVERIFY(view.window);
        view.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        // Pano is left out: its picture fails to load, so waiting for a thumbnail would run into
        // the time limit.
        for (const QString &name : {u"Foto"_s, u"Live"_s, u"Video"_s, u"Ort"_s, u"Lokal"_s})
            QTRY_VERIFY((f.pump(), view.loaded(name) && view.isShown(name, u"thumbnail"_s)));
        // The place name comes from the geocoder on its own path, so it is awaited separately
        // before the screenshot.
        QTRY_VERIFY((f.pump(), view.loaded(u"Pano"_s) && view.isShown(u"Ort"_s, u"placeLabel"_s)));
        QVERIFY(view.isShown(u"Pano"_s, u"placeholder"_s));
        QVERIFY(view.screenshot(u"media-item-rows"_s));
    }
};

// Windows and grabbed frames need a GUI application, unlike the ordering test.
QTEST_MAIN(MediaItemRowTest)
#include "tst_mediaitemrow.moc"
