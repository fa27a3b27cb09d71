// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace tavrino {

// A small least-recently-used cache from text keys to values. Eviction skips the keys the caller
// protects, so the cache may stay above its capacity while everything that would have to go is
// protected; the next insertion of a new key tries again from the oldest entry.
template <class Value>
class LRUAssetCache
{
public:
    explicit LRUAssetCache(int capacity) : m_capacity(capacity) {}

    int capacity() const { return m_capacity; }
    int count() const { return int(m_storage.size()); }
    // Membership without changing recency.
    bool contains(const QString &key) const { return m_storage.contains(key); }
    // Least recently used first.
    const QList<QString> &order() const { return m_order; }

    // The value, and the key becomes the most recently used; none leaves everything as it was.
    std::optional<Value> value(const QString &key)
    {
        const auto it = m_storage.constFind(key);
        if (it == m_storage.cend())
            return std::nullopt;
        touch(key);
        return *it;
    }

    // Returns the evicted keys, oldest first. Replacing an existing key never evicts.
    QList<QString> setValue(Value value, const QString &key, const QSet<QString> &protecting)
    {
        if (const auto it = m_storage.find(key); it != m_storage.end()) {
            *it = std::move(value);
            touch(key);
            return {};
        }
        m_storage.insert(key, std::move(value));
        m_order.append(key);
        return evictIfNeeded(protecting);
    }

    std::optional<Value> removeValue(const QString &key)
    {
        const auto it = m_storage.find(key);
        if (it == m_storage.end())
            return std::nullopt;
        Value removed = std::move(*it);
        m_storage.erase(it);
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

    QList<QString> evictIfNeeded(const QSet<QString> &protecting)
    {
        QList<QString> evicted;
        qsizetype position = 0;
        while (m_storage.size() > m_capacity && position < m_order.size()) {
            const QString key = m_order.at(position);
            if (protecting.contains(key)) {
                ++position;
                continue;
            }
            m_order.removeAt(position);
            m_storage.remove(key);
            evicted.append(key);
        }
        return evicted;
    }

    int m_capacity;
    QHash<QString, Value> m_storage;
    QList<QString> m_order;
};

} // namespace tavrino
