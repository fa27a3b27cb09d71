// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace tavrino {

// A small least-recently-used cache from text keys to values, bounded by a number of entries and
// by the bytes its values hold. Eviction skips the keys the caller protects, so the cache may stay
// above its capacity while everything that would have to go is protected; the next insertion of a
// new key tries again from the oldest entry. The byte limit gives way to nothing but the kept key:
// when the protected entries alone exceed it, they go too, furthest from the shown item first.
template <class Value>
class LRUAssetCache
{
public:
    // The bytes a value holds in memory.
    using Cost = std::function<qint64(const Value &)>;
    // Takes each value the cache drops by itself (evicted or replaced); none: it is destroyed
    // where it was dropped.
    using Release = std::function<void(Value &&)>;

    // The keys an insertion spares. `keys` are spared while unprotected entries can go. Over the
    // byte limit with only protected entries left, they go as well: first the keys missing from
    // `nearestFirst`, oldest first, then those of `nearestFirst` from its end. `kept` (the item on
    // screen) is never evicted.
    struct Protection
    {
        Protection() = default;
        Protection(QSet<QString> protectedKeys) : keys(std::move(protectedKeys)) {}

        QSet<QString> keys;
        QStringList nearestFirst;
        QString kept;
    };

    explicit LRUAssetCache(int capacity, qint64 byteLimit = std::numeric_limits<qint64>::max(), Cost cost = {},
                           Release release = {})
        : m_capacity(capacity), m_byteLimit(byteLimit), m_cost(std::move(cost)), m_release(std::move(release))
    {
    }

    int capacity() const { return m_capacity; }
    int count() const { return int(m_storage.size()); }
    qint64 byteLimit() const { return m_byteLimit; }
    qint64 bytes() const { return m_bytes; }
    // Membership without changing recency.
    bool contains(const QString &key) const { return m_storage.contains(key); }
    // Least recently used first.
    const QList<QString> &order() const { return m_order; }

    // The value without changing recency.
    std::optional<Value> peek(const QString &key) const
    {
        const auto it = m_storage.constFind(key);
        return it == m_storage.cend() ? std::nullopt : std::optional<Value>(*it);
    }

    // The value, and the key becomes the most recently used; none leaves everything as it was.
    std::optional<Value> value(const QString &key)
    {
        const auto it = m_storage.constFind(key);
        if (it == m_storage.cend())
            return std::nullopt;
        touch(key);
        return *it;
    }

    // Returns the evicted keys in the order they went. Replacing an existing key evicts only to
    // keep the byte limit.
    QList<QString> setValue(Value value, const QString &key, const Protection &protecting)
    {
        const qint64 added = costOf(value);
        if (const auto it = m_storage.find(key); it != m_storage.end()) {
            m_bytes += added - costOf(*it);
            release(std::exchange(*it, std::move(value)));
            touch(key);
            return evictIfNeeded(protecting, false);
        }
        m_storage.insert(key, std::move(value));
        m_bytes += added;
        m_order.append(key);
        return evictIfNeeded(protecting, true);
    }

    std::optional<Value> removeValue(const QString &key)
    {
        const auto it = m_storage.find(key);
        if (it == m_storage.end())
            return std::nullopt;
        Value removed = std::move(*it);
        m_storage.erase(it);
        m_bytes -= costOf(removed);
        m_order.removeOne(key);
        return removed;
    }

    // Every entry, oldest first; the cache is empty afterwards.
    QList<std::pair<QString, Value>> removeAll()
    {
        QList<std::pair<QString, Value>> removed;
        for (const QString &key : std::as_const(m_order)) {
            if (const auto it = m_storage.constFind(key); it != m_storage.cend())
                removed.append({key, *it});
        }
        m_storage.clear();
        m_order.clear();
        m_bytes = 0;
        return removed;
    }

private:
    void touch(const QString &key)
    {
        const qsizetype index = m_order.indexOf(key);
        if (index < 0)
            return;
        m_order.removeAt(index);
        m_order.append(key);
    }

    qint64 costOf(const Value &value) const { return m_cost ? m_cost(value) : 0; }

    void release(Value &&value) const
    {
        if (m_release)
            m_release(std::move(value));
    }

    bool overBytes() const { return m_bytes > m_byteLimit; }

    QList<QString> evictIfNeeded(const Protection &protecting, bool countToo)
    {
        QList<QString> evicted;
        qsizetype position = 0;
        while (((countToo && m_storage.size() > m_capacity) || overBytes()) && position < m_order.size()) {
            const QString key = m_order.at(position);
            if (protecting.keys.contains(key) || key == protecting.kept) {
                ++position;
                continue;
            }
            evict(key, evicted);
        }
        while (overBytes()) {
            const std::optional<QString> key = furthestProtected(protecting);
            if (!key)
                break;
            evict(*key, evicted);
        }
        return evicted;
    }

    std::optional<QString> furthestProtected(const Protection &protecting) const
    {
        for (const QString &key : m_order) {
            if (key != protecting.kept && !protecting.nearestFirst.contains(key))
                return key;
        }
        for (auto it = protecting.nearestFirst.crbegin(); it != protecting.nearestFirst.crend(); ++it) {
            if (*it != protecting.kept && m_storage.contains(*it))
                return *it;
        }
        return std::nullopt;
    }

    void evict(const QString &key, QList<QString> &evicted)
    {
        m_order.removeOne(key);
        if (const auto it = m_storage.find(key); it != m_storage.end()) {
            m_bytes -= costOf(*it);
            Value dropped = std::move(*it);
            m_storage.erase(it);
            release(std::move(dropped));
        }
        evicted.append(key);
    }

    int m_capacity;
    qint64 m_byteLimit;
    Cost m_cost;
    Release m_release;
    qint64 m_bytes = 0;
    QHash<QString, Value> m_storage;
    QList<QString> m_order;
};

} // namespace tavrino
