// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>

namespace tavrino::test {

// Bytes this process has read from files so far, as the kernel counts them (-1 where it does
// not): the difference across a call shows how much of a file the call read.
inline qint64 bytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace tavrino::test
