// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace tavrino {

// Reads the little-endian varint stream of the converted map files. Any read past the end or an
// overlong number marks the reader as failed; reads after a failure return zero, so decoders can
// check once per record instead of after every number.
class MapDataReader
{
public:
    enum class Kind : quint8 { Geometry = 1, Places = 2 };

    explicit MapDataReader(QByteArrayView data) : m_data(data) {}

    // Checks the magic, the format version and the kind of file.
    [[nodiscard]] bool readHeader(Kind expected);

    quint32 readVarUInt();
    qint64 readVarSInt();
    double readDouble();
    QString readString();

    // A count of records that each take at least minBytes: larger counts than the rest of the
    // data can hold mark the reader as failed instead of reserving absurd amounts of memory.
    quint32 readCount(int minBytes);

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_position == m_data.size(); }
    qsizetype remaining() const { return m_data.size() - m_position; }

private:
    void fail() { m_ok = false; }

    QByteArrayView m_data;
    qsizetype m_position = 0;
    bool m_ok = true;
};

} // namespace tavrino
