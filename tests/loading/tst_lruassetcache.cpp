// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/LRUAssetCache.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using namespace tavrino;

namespace {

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
class LRUAssetCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void evictsLeastRecentlyUsedUnprotected_data();
    void evictsLeastRecentlyUsedUnprotected();
    void missesLeaveOrderAlone();
    void removeAllReturnsOldestFirst();
};

void LRUAssetCacheTest::evictsLeastRecentlyUsedUnprotected_data()
{
    QTest::addColumn<QStringList>("inserts");
    QTest::addColumn<QStringList>("lookUpBeforeLast");
    QTest::addColumn<QStringList>("protectedOnLast");
    QTest::addColumn<QStringList>("evicted");
    QTest::addColumn<int>("countAfter");

    const char *nine = "k1 k2 k3 k4 k5 k6 k7 k8 k9";
    QTest::newRow("ninth key evicts the first") << words(nine) << words("") << words("") << words("k1") << 8;
    QTest::newRow("looked-up oldest survives") << words(nine) << words("k1") << words("") << words("k2") << 8;
    QTest::newRow("replacing a key evicts nothing")
        << words("k1 k2 k3 k4 k5 k6 k7 k8 k3") << words("") << words("") << words("") << 8;
    QTest::newRow("protected oldest key is skipped") << words(nine) << words("") << words("k1 k9") << words("k2") << 8;
    QTest::newRow("protected middle keys are skipped")
        << words(nine) << words("") << words("k1 k2 k9") << words("k3") << 8;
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
    for (qsizetype i = 0; i + 1 < inserts.size(); ++i)
        QVERIFY(cache.setValue(int(i), inserts.at(i), {}).isEmpty());
    for (const QString &key : lookUpBeforeLast)
        QVERIFY(cache.value(key).has_value());
    const QSet<QString> protecting(protectedOnLast.cbegin(), protectedOnLast.cend());
    QCOMPARE(cache.setValue(99, inserts.last(), protecting), evicted);
    QCOMPARE(cache.count(), countAfter);
    QCOMPARE(cache.order().last(), inserts.last());
    QCOMPARE(cache.value(inserts.last()), std::optional<int>(99));
}

void LRUAssetCacheTest::missesLeaveOrderAlone()
{
    LRUAssetCache<int> cache(8);
    for (int i = 0; i < 9; ++i)
        cache.setValue(i, QStringLiteral("k%1").arg(i), wordSet("k0 k1 k2 k3 k4 k5 k6 k7 k8"));
    QCOMPARE(cache.count(), 9);
    const QList<QString> before = cache.order();
    QVERIFY(!cache.value(QStringLiteral("missing")));
    QVERIFY(!cache.removeValue(QStringLiteral("missing")));
    QCOMPARE(cache.order(), before);
    // The next new key with only itself protected brings the cache back to its capacity.
    QCOMPARE(cache.setValue(10, QStringLiteral("k10"), {QStringLiteral("k10")}), words("k0 k1"));
    QCOMPARE(cache.count(), 8);
}

void LRUAssetCacheTest::removeAllReturnsOldestFirst()
{
    LRUAssetCache<int> cache(8);
    QVERIFY(cache.removeAll().isEmpty());
    cache.setValue(1, QStringLiteral("a"), {});
    cache.setValue(2, QStringLiteral("b"), {});
    cache.value(QStringLiteral("a"));
    const auto removed = cache.removeAll();
    QCOMPARE(removed.size(), 2);
    QCOMPARE(removed.at(0).first, QStringLiteral("b"));
    QCOMPARE(removed.at(1).first, QStringLiteral("a"));
    QVERIFY(!cache.value(QStringLiteral("a")));
    QCOMPARE(cache.count(), 0);
}

TAVRINO_TEST_MAIN(LRUAssetCacheTest)
#include "tst_lruassetcache.moc"
