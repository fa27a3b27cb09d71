// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/LRUAssetCache.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using namespace tavrino;

namespace {

// Empty parts are skipped, so words("") is an empty list, not a list holding one empty key. The
// rows use it to say that no key is looked up, protected or evicted.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QSet<QString> wordSet(const char *text)
{
    const QStringList list = words(text);
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace
// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once per
// row, fetching the columns by name. The first three tests build the cache with a capacity of 8
// entries only; the last one adds a limit of 100 bytes, a function that sizes a value and one that
// receives the values let go of.
class LRUAssetCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void evictsLeastRecentlyUsedUnprotected_data();
    void evictsLeastRecentlyUsedUnprotected();
    void missesLeaveOrderAlone();
    void removeAllReturnsOldestFirst();
    void staysWithinItsByteLimit_data();
    void staysWithinItsByteLimit();
};

void LRUAssetCacheTest::evictsLeastRecentlyUsedUnprotected_data()
{
    QTest::addColumn<QStringList>("inserts");
    QTest::addColumn<QStringList>("lookUpBeforeLast");
    QTest::addColumn<QStringList>("protectedOnLast");
    QTest::addColumn<QStringList>("evicted");
    QTest::addColumn<int>("countAfter");

    // One key more than the capacity of 8, so the last insert is the first that can overflow the
    // cache.
    const char *nine = "k1 k2 k3 k4 k5 k6 k7 k8 k9";
    QTest::newRow("ninth key evicts the first") << words(nine) << words("") << words("") << words("k1") << 8;
    // The lookup makes k1 the newest, so the order before the last insert is k2 to k8, then k1,
    // and k2 is the one to go.
    QTest::newRow("looked-up oldest survives") << words(nine) << words("k1") << words("") << words("k2") << 8;
    // k3 is already cached, so the count stays at 8 and nothing has to make room.
    QTest::newRow("replacing a key evicts nothing")
        << words("k1 k2 k3 k4 k5 k6 k7 k8 k3") << words("") << words("") << words("") << 8;
    QTest::newRow("protected oldest key is skipped") << words(nine) << words("") << words("k1 k9") << words("k2") << 8;
    QTest::newRow("protected middle keys are skipped")
        << words(nine) << words("") << words("k1 k2 k9") << words("k3") << 8;
    // With no unprotected key to give up, the count rises to 9: protection outranks the entry
    // capacity.
    QTest::newRow("all protected stays above capacity") << words(nine) << words("") << words(nine) << words("") << 9;
}

void LRUAssetCacheTest::evictsLeastRecentlyUsedUnprotected()
{
    QFETCH(QStringList, inserts);
    QFETCH(QStringList, lookUpBeforeLast);
    QFETCH(QStringList, protectedOnLast);
    QFETCH(QStringList, evicted);
    QFETCH(int, countAfter);

    LRUAssetCache<int> cache(8);
    // Stops before the last insert, which is the one under test. The eight keys before it fit, so
    // none of them may evict anything.
    for (qsizetype i = 0; i + 1 < inserts.size(); ++i)
        QVERIFY(cache.setValue(int(i), inserts.at(i), {}).isEmpty());
    for (const QString &key : lookUpBeforeLast)
        QVERIFY(cache.value(key).has_value());
    const QSet<QString> protecting(protectedOnLast.cbegin(), protectedOnLast.cend());
    // The fills store 0 to 7, so 99 tells a replaced value from the old one: in the replacement
    // row k3 held 2.
    QCOMPARE(cache.setValue(99, inserts.last(), protecting), evicted);
    QCOMPARE(cache.count(), countAfter);
    // The order is read before the lookup below, because a successful lookup would itself move the
    // key to the newest end.
    QCOMPARE(cache.order().last(), inserts.last());
    QCOMPARE(cache.value(inserts.last()), std::optional<int>(99));
}

void LRUAssetCacheTest::missesLeaveOrderAlone()
{
    LRUAssetCache<int> cache(8);
    // All nine keys are protected on each insert, so the ninth evicts nothing and the cache starts
    // out one entry above its capacity.
    for (int i = 0; i < 9; ++i)
        cache.setValue(i, QStringLiteral("k%1").arg(i), wordSet("k0 k1 k2 k3 k4 k5 k6 k7 k8"));
    QCOMPARE(cache.count(), 9);
    const QList<QString> before = cache.order();
    QVERIFY(!cache.value(QStringLiteral("missing")));
    QVERIFY(!cache.removeValue(QStringLiteral("missing")));
    QCOMPARE(cache.order(), before);
    // The next new key with only itself protected brings the cache back to its capacity.
    QCOMPARE(cache.setValue(10, QStringLiteral("k10"), wordSet("k10")), words("k0 k1"));
    // Nine entries plus the new one less the two evicted: a single insert clears the whole excess,
    // not just one entry.
    QCOMPARE(cache.count(), 8);
}

void LRUAssetCacheTest::removeAllReturnsOldestFirst()
{
    LRUAssetCache<int> cache(8);
    QVERIFY(cache.removeAll().isEmpty());
    cache.setValue(1, QStringLiteral("a"), {});
    cache.setValue(2, QStringLiteral("b"), {});
    // Moves a behind b. Without this lookup the expected result would equal the insertion order
    // and prove nothing about use.
    cache.value(QStringLiteral("a"));
    const auto removed = cache.removeAll();
    QCOMPARE(removed.size(), 2);
    QCOMPARE(removed.at(0).first, QStringLiteral("b"));
    QCOMPARE(removed.at(1).first, QStringLiteral("a"));
    QVERIFY(!cache.value(QStringLiteral("a")));
    QCOMPARE(cache.count(), 0);
}

void LRUAssetCacheTest::staysWithinItsByteLimit_data()
{
    // Each insert is "key:bytes"; the protection applies to the last one, and the earlier ones
    // stay within the limit of 100 bytes.
    QTest::addColumn<QStringList>("inserts");
    QTest::addColumn<QStringList>("protectedKeys");
    QTest::addColumn<QStringList>("nearestFirst");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QStringList>("evicted");
    QTest::addColumn<QStringList>("remaining");
    // The values the cache let go of, in order: the evicted ones and a replaced one.
    QTest::addColumn<QList<qint64>>("released");

    // 40 + 40 + 40 is 120 bytes; dropping a leaves 80, so b stays.
    QTest::newRow("oldest go until the rest fits") << words("a:40 b:40 c:40") << words("") << words("") << QString()
                                                   << words("a") << words("b c") << QList<qint64>{40};
    QTest::newRow("protected keys are passed over") << words("a:40 b:40 c:40") << words("a c") << words("") << QString()
                                                    << words("b") << words("a c") << QList<qint64>{40};
    // All four are protected and make 120 bytes. p3 is last in the plan, so it goes although p1 is
    // older, and 90 bytes remain.
    QTest::newRow("protected alone too large: furthest planned first, not oldest")
        << words("p1:30 p3:30 s:30 p2:30") << words("p1 p2 p3 s") << words("p1 p2 p3") << QStringLiteral("s")
        << words("p3") << words("p1 s p2") << QList<qint64>{30};
    // The total is 140. x is protected but neither planned nor kept, so it goes first; 110 is
    // still too much, so p2 follows as the furthest planned, although it was just inserted.
    QTest::newRow("unplanned protected go before planned, then the newest if furthest")
        << words("x:30 s:30 p1:30 p2:50") << words("x s p1 p2") << words("p1 p2") << QStringLiteral("s")
        << words("x p2") << words("s p1") << QList<qint64>{30, 50};
    QTest::newRow("the item on screen stays alone over the limit")
        << words("a:20 s:150") << words("") << words("") << QStringLiteral("s") << words("a") << words("s")
        << QList<qint64>{20};
    // The new a makes 130 bytes with b, so b goes. The old a is released too, but it was replaced
    // and so is not listed as evicted.
    QTest::newRow("a larger replacement evicts to fit")
        << words("a:40 b:40 a:90") << words("") << words("") << QString() << words("b") << words("a")
        << QList<qint64>{40, 40};
}

void LRUAssetCacheTest::staysWithinItsByteLimit()
{
    QFETCH(QStringList, inserts);
    QFETCH(QStringList, protectedKeys);
    QFETCH(QStringList, nearestFirst);
    QFETCH(QString, kept);
    QFETCH(QStringList, evicted);
    QFETCH(QStringList, remaining);
    QFETCH(QList<qint64>, released);

    // Declared before the cache and thus destroyed after it, so the reference held by the release
    // function stays valid for as long as the cache lives.
    QList<qint64> letGo;
    LRUAssetCache<qint64> cache(
        8, 100, [](const qint64 &bytes) { return bytes; }, [&letGo](qint64 &&bytes) { letGo << bytes; });
    const auto keyAndBytes = [](const QString &insert) {
        const QStringList parts = insert.split(QLatin1Char(':'));
        return std::pair{parts.at(0), parts.at(1).toLongLong()};
    };
    for (qsizetype i = 0; i + 1 < inserts.size(); ++i) {
        const auto [key, bytes] = keyAndBytes(inserts.at(i));
        QVERIFY(cache.setValue(bytes, key, {}).isEmpty());
    }
    LRUAssetCache<qint64>::Protection protecting(QSet<QString>(protectedKeys.cbegin(), protectedKeys.cend()));
    protecting.nearestFirst = nearestFirst;
    protecting.kept = kept;
    const auto [key, bytes] = keyAndBytes(inserts.last());
    QCOMPARE(cache.setValue(bytes, key, protecting), evicted);
    QCOMPARE(cache.order(), remaining);
    qint64 total = 0;
    // A missing key adds 0, so the sum would fall short of the cache's own count.
    for (const QString &left : remaining)
        total += cache.value(left).value_or(0);
    QCOMPARE(cache.bytes(), total);
    // Going over the limit is allowed only when the kept item is the sole entry left, as with s at
    // 150 bytes.
    QVERIFY(cache.bytes() <= cache.byteLimit() || remaining == QStringList{kept});
    QCOMPARE(letGo, released);
    // Takes out one value by key and then the rest at once, so both ways have to bring the byte
    // count back down. Where one entry remained, removeAll() meets an empty cache.
    cache.removeValue(remaining.first());
    cache.removeAll();
    QCOMPARE(cache.bytes(), 0);
    // What a caller takes out is that caller's to let go of.
    QCOMPARE(letGo, released);
}

TAVRINO_TEST_MAIN(LRUAssetCacheTest)
#include "tst_lruassetcache.moc"
