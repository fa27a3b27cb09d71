// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "platform/sqlite/SqliteDatabase.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/store/StoreQuarantine.h"
#include "support/FakeScheduler.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;
using namespace tavrino;

// Opens model stores over files prepared on disk and checks which failures move the old store
// aside and which leave the folder as it was. The open() helper gives ModelContainer a fake clock,
// which decides the moved-aside names, and the logging category declared here, whose critical
// messages collectAppErrors() gathers in recoveryLog. init() clears that list and installs the
// handler, and cleanup() puts the previous handler back. Old contents are read before opening,
// because a recovery creates a new store at the same path.
Q_LOGGING_CATEGORY(lcRecoveryTest, "App")

namespace {

// Global because a Qt message handler is a plain function that gets no pointer to the test object.
QStringList recoveryLog;

// Keeps only critical messages of the App category. Others are dropped while this handler is
// installed, as nothing is passed on to the previous one.
void collectAppErrors(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg && qstrcmp(context.category, "App") == 0)
        recoveryLog << message;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The same size and seed give the same bytes again, so a test can rebuild the expected content
// instead of storing it. Seed 'a' (97) starts with 97, 134, 171.
QByteArray garbage(int size, char seed)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(seed + i * 37));
    return bytes;
}

// The calls on SqliteDatabase return an error value, so the negated checks pass when there is
// none.
void writeDatabase(const QString &path, const QStringList &statements)
{
    SqliteDatabase database;
    QVERIFY(!SqliteDatabase::open(path, database));
    for (const QString &statement : statements)
        QVERIFY(!database.execute(statement));
}

} // namespace

class ModelContainerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newStoreIsConfigured();
    void unusableStoreIsMovedAside_data();
    void unusableStoreIsMovedAside();
    void otherFailuresMoveNothing_data();
    void otherFailuresMoveNothing();
    void keepsTheNewestThreeMovedAside();

private:
    std::unique_ptr<ModelContainer> open(StoreError &error);

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_path;
    // Time moves only through advance(), which makes the time stamp in a moved-aside name
    // predictable.
    test::FakeClock m_clock{QDateTime(QDate(2026, 12, 16), QTime(11, 0), Qt::UTC)};
    QtMessageHandler m_previousHandler = nullptr;
};

void ModelContainerTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_path = QDir(m_folder->path()).filePath(ModelContainer::storeFileName());
    recoveryLog.clear();
    m_previousHandler = qInstallMessageHandler(collectAppErrors);
}

// Qt Test runs this after a failed test too, so the handler does not stay installed.
void ModelContainerTest::cleanup()
{
    qInstallMessageHandler(m_previousHandler);
}

std::unique_ptr<ModelContainer> ModelContainerTest::open(StoreError &error)
{
    ModelContainer::Options options;
    options.folder = m_folder->path();
    options.log = &lcRecoveryTest();
    options.clock = &m_clock;
    // With no waiting time, a store locked by another connection fails at once instead of holding
    // up the test.
    options.busyTimeoutMs = 0;
    return ModelContainer::open(ModelSchema::schema(), options, error);
}

void ModelContainerTest::newStoreIsConfigured()
{
    // A missing folder is created, not recovered.
    m_path = QDir(m_folder->path()).filePath(QStringLiteral("a/b/") + ModelContainer::storeFileName());
    // Builds its own options because open() uses the temporary folder itself, while this test
    // needs one that does not exist yet.
    ModelContainer::Options options;
    options.folder = QDir(m_folder->path()).filePath(QStringLiteral("a/b"));
    options.log = &lcRecoveryTest();
    StoreError error;
    auto container = ModelContainer::open(ModelSchema::schema(), options, error);
    QVERIFY2(container, qPrintable(error.message));
    QCOMPARE(container->path(), m_path);
    SqliteDatabase &database = container->database();
    QString journal;
    qint64 foreignKeys = 0, applicationId = 0, version = 0;
    QVERIFY(!database.queryText(QStringLiteral("PRAGMA journal_mode"), journal));
    // SQLite keeps this setting per connection, so it has to be read through the container's own
    // database; a second connection would show its own value.
    QVERIFY(!database.queryInteger(QStringLiteral("PRAGMA foreign_keys"), foreignKeys));
    QVERIFY(!database.queryInteger(QStringLiteral("PRAGMA application_id"), applicationId));
    QVERIFY(!database.queryInteger(QStringLiteral("PRAGMA user_version"), version));
    QCOMPARE(journal, QStringLiteral("wal"));
    QCOMPARE(foreignKeys, 1);
    QCOMPARE(applicationId, ModelSchema::applicationId);
    QCOMPARE(version, 1);
    QVERIFY(recoveryLog.isEmpty());
    QVERIFY(container->movedAsidePath().isEmpty());
}

void ModelContainerTest::unusableStoreIsMovedAside_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("garbage with a stale wal") << QStringLiteral("garbage") << QStringLiteral("not a database");
    QTest::newRow("another program's database") << QStringLiteral("foreign") << QStringLiteral("another program");
    // One above the version 1 that newStoreIsConfigured() expects of a new store.
    QTest::newRow("newer schema") << QStringLiteral("newer") << QStringLiteral("schema version 2");
    QTest::newRow("our id without our tables") << QStringLiteral("tableless") << QStringLiteral("lacks");
}

void ModelContainerTest::unusableStoreIsMovedAside()
{
    QFETCH(QString, store);
    QFETCH(QString, errorPart);
    const QString ours = QString::number(ModelSchema::applicationId);
    if (store == QLatin1String("garbage")) {
        writeFile(m_path, garbage(8192, 'x'));
        writeFile(m_path + QStringLiteral("-wal"), garbage(4096, 'w'));
    } else if (store == QLatin1String("foreign")) {
        // Sets no application id, so the file keeps SQLite's default of 0 and does not count as
        // ours.
        writeDatabase(m_path,
                      {QStringLiteral("CREATE TABLE notes(text)"), QStringLiteral("INSERT INTO notes VALUES ('x')")});
    } else if (store == QLatin1String("newer")) {
        writeDatabase(m_path,
                      {QStringLiteral("PRAGMA application_id=") + ours, QStringLiteral("PRAGMA user_version=2"),
                       QStringLiteral("CREATE TABLE Future(x)")});
    } else {
        // Id and version are both right here, so only the check for the expected tables can reject
        // the file.
        writeDatabase(m_path,
                      {QStringLiteral("PRAGMA application_id=") + ours, QStringLiteral("PRAGMA user_version=1"),
                       QStringLiteral("CREATE TABLE Other(x)")});
    }
    const QByteArray before = readFile(m_path);
    // Empty for rows that leave no write-ahead log, which skips the comparison of the moved log
    // below.
    const QByteArray walBefore = readFile(m_path + QStringLiteral("-wal"));

    StoreError error;
    auto container = open(error);
    QVERIFY2(container, qPrintable(error.message));
    // Exactly one message: the retry after the move must not log a failure of its own.
    QCOMPARE(recoveryLog.size(), 1);
    QVERIFY(recoveryLog.first().startsWith(QStringLiteral("ModelContainer creation failed: ")));
    QVERIFY2(recoveryLog.first().contains(errorPart), qPrintable(recoveryLog.first()));
    QVERIFY(recoveryLog.first().endsWith(QStringLiteral(". Moving old store aside and retrying…")));

    const QString moved = container->movedAsidePath();
    // The suffix is the fake clock's UTC time, so 11:00 becomes T110000.000Z.
    QCOMPARE(moved, m_path + QStringLiteral(".broken-20261216T110000.000Z"));
    QCOMPARE(readFile(moved), before);
    if (!walBefore.isEmpty())
        QCOMPARE(readFile(moved + QStringLiteral("-wal")), walBefore);

    // The new store is empty and works.
    test::FakeScheduler scheduler(m_clock);
    ModelContext context(*container, scheduler, m_clock, ModelContext::Options{false});
    // Fetching and then saving a playlist shows that the replacement store has its tables and not
    // just a valid file header.
    QVERIFY(context.fetch<Playlist>().isEmpty());
    context.insert(new Playlist(QStringLiteral("Neu"), {}, m_clock));
    QVERIFY(context.save().succeeded());
}

void ModelContainerTest::otherFailuresMoveNothing_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("a directory at the store's path") << QStringLiteral("directory");
    QTest::newRow("held by another connection") << QStringLiteral("locked");
}

void ModelContainerTest::otherFailuresMoveNothing()
{
    QFETCH(QString, obstacle);
    // Declared outside the branch so that its lock lasts until the end of the test.
    SqliteDatabase holder;
    if (obstacle == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(m_path));
    } else {
        StoreError error;
        // Creates a valid store first. The returned container is destroyed at the end of this
        // statement, before the holder takes its lock.
        QVERIFY(open(error));
        QVERIFY(!SqliteDatabase::open(m_path, holder));
        QVERIFY(!holder.execute(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE")));
    }
    // Taken after the lock, so side files the holder created are part of the expected listing.
    const QStringList before = QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    StoreError error;
    QVERIFY(!open(error));
    // The error must not count as an unusable store: a blocked store may be perfectly good and has
    // to stay in place.
    QVERIFY(!error.isUnusableStore());
    QVERIFY(!error.message.isEmpty());
    QVERIFY(recoveryLog.isEmpty());
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void ModelContainerTest::keepsTheNewestThreeMovedAside()
{
    QStringList moved;
    for (int round = 0; round < 5; ++round) {
        // Overwrites the working store that the previous round left at this path, so every round
        // forces another recovery.
        writeFile(m_path, garbage(1024, char('a' + round)));
        writeFile(m_path + QStringLiteral("-shm"), garbage(64, 's'));
        StoreError error;
        auto container = open(error);
        QVERIFY(container);
        // Newest first, the order in which movedAsideStores() is expected to list them.
        moved.prepend(container->movedAsidePath());
        // Releases the database before its side files are removed and the next round overwrites
        // the store.
        container.reset();
        QFile::remove(m_path + QStringLiteral("-wal"));
        QFile::remove(m_path + QStringLiteral("-shm"));
        // Gives each round its own time stamp, from T110000 for the first to T110004 for the last.
        m_clock.advance(1s);
    }
    const QStringList kept = StoreQuarantine(m_path, 3).movedAsideStores();
    QCOMPARE(kept, moved.mid(0, 3));
    // The fifth round has index 4, and 'a' + 4 is 'e', so this is the content moved aside last.
    QCOMPARE(readFile(kept.first()), garbage(1024, 'e'));
    // Rounds 1 and 0 remain here. Their -shm files must go with them, or side files without a
    // store would pile up.
    for (const QString &old : moved.mid(3)) {
        QVERIFY(!QFile::exists(old));
        QVERIFY(!QFile::exists(old + QStringLiteral("-shm")));
    }
    // The oldest store still kept, from round 2, has not lost its side file to the clean-up.
    QVERIFY(QFile::exists(kept.last() + QStringLiteral("-shm")));
}

TAVRINO_TEST_MAIN(ModelContainerTest)
#include "tst_modelcontainer.moc"
