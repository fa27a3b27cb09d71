// SPDX-License-Identifier: GPL-3.0-or-later
// Most tests run without a GUI application; the fixture tree must work there too.
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/MediaReadBack.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

using namespace tavrino;
using test::MediaReadBack;

// Creates one entry of each sort through the fixture tree under a plain QCoreApplication and
// checks it with a reader that suits it. A data row pairs a Make function, which writes the entry
// and returns its path, with the Kind that picks the check. A second test provokes a failure
// inside the tree and expects it to be reported in the test that called it.
enum class Kind { Image, Heic, Clip, Truncated, Garbage, Folder };
// Test data columns store their values through Qt's meta type system, so the enum is declared to
// it.
Q_DECLARE_METATYPE(Kind)

using Make = std::function<QString(test::FixtureTree &)>;

class FixtureTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void writesEveryKindWithoutAGuiApplication_data();
    void writesEveryKindWithoutAGuiApplication();
    void failureFailsTheCallingTest();
};

void FixtureTreeTest::writesEveryKindWithoutAGuiApplication_data()
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<Kind>("kind");
    const QDateTime taken(QDate(2019, 12, 24), QTime(18, 0), Qt::UTC);
    // Captures by value because the function runs later, in the test itself, when the local
    // `taken` is gone.
    QTest::newRow("photo") << Make([=](test::FixtureTree &tree) {
        return tree.photo(QStringLiteral("Urlaub/Tag 1/IMG_0001.jpg"), {.dateTimeOriginal = taken, .rating = 5});
    }) << Kind::Image;
    QTest::newRow("png") << Make([](test::FixtureTree &tree) { return tree.png(QStringLiteral("Screenshot_1.png")); })
                         << Kind::Image;
    QTest::newRow("heic") << Make([=](test::FixtureTree &tree) {
        return tree.heic(QStringLiteral("Urlaub/IMG_0002.HEIC"), {.dateTimeOriginal = taken, .orientation = 6});
    }) << Kind::Heic;
    QTest::newRow("clip") << Make([](test::FixtureTree &tree) {
        return tree.clip(QStringLiteral("Urlaub/IMG_0002.MOV"), {.rotation = 90, .withAudio = true}, 0.5);
    }) << Kind::Clip;
    // Checked as an image: the still has to decode even though a clip belongs to the same file.
    QTest::newRow("motion photo") << Make([=](test::FixtureTree &tree) {
        return tree.motionPhoto(QStringLiteral("PXL_1.MP.jpg"), {.dateTimeOriginal = taken});
    }) << Kind::Image;
    QTest::newRow("truncated photo") << Make([](test::FixtureTree &tree) {
        return tree.truncatedPhoto(QStringLiteral("kaputt/IMG_0003.jpg"), 0.3);
    }) << Kind::Truncated;
    QTest::newRow("garbage") << Make([](test::FixtureTree &tree) {
        return tree.garbage(QStringLiteral("kaputt/IMG_0004.jpg"));
    }) << Kind::Garbage;
    QTest::newRow("empty folder") << Make([](test::FixtureTree &tree) {
        return tree.folder(QStringLiteral("Leer/Noch leerer"));
    }) << Kind::Folder;
}

void FixtureTreeTest::writesEveryKindWithoutAGuiApplication()
{
    QFETCH(Make, make);
    QFETCH(Kind, kind);
    // A new folder for each row, so no row sees what another has written.
    QTemporaryDir dir;
    test::FixtureTree tree(dir.path());
    const QString path = make(tree);
    QVERIFY(path.startsWith(dir.path() + QLatin1Char('/')));
    switch (kind) {
    case Kind::Image:
        QVERIFY(!QImageReader(path).read().isNull());
        break;
    case Kind::Heic:
        QVERIFY(MediaReadBack::heic(path));
        break;
    case Kind::Clip:
        // probe() is empty when ffprobe exits with an error, so any content means the clip was
        // accepted.
        QVERIFY(!MediaReadBack::probe(path).isEmpty());
        break;
    case Kind::Truncated: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A JPEG starts with the bytes FF D8 and ends with FF D9: the head has to be intact and
        // the end cut off.
        QVERIFY(bytes.startsWith("\xFF\xD8"));
        QVERIFY(!bytes.endsWith("\xFF\xD9"));
        break;
    }
    case Kind::Garbage:
        // Rules out a missing or empty file, so the failed decode below is down to the contents.
        QVERIFY(QFileInfo(path).size() > 0);
        QVERIFY(QImageReader(path).read().isNull());
        break;
    case Kind::Folder:
        QVERIFY(QDir(path).exists());
        break;
    }
}

void FixtureTreeTest::failureFailsTheCallingTest()
{
    QTemporaryDir dir;
    test::FixtureTree tree(dir.path());
    tree.file(QStringLiteral("Urlaub"), "a file where a folder should be");
    // Applies to the next check that runs, which has to be the one failing inside photo(). The
    // blocking file is therefore written first, as a check in between would use up the
    // expectation.
    QEXPECT_FAIL("", "a photo cannot go below a file", Continue);
    tree.photo(QStringLiteral("Urlaub/IMG_0001.jpg"));
}

TAVRINO_TEST_MAIN(FixtureTreeTest)
#include "tst_fixturetree.moc"
