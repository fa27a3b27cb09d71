// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/StdoutCapture.h"

#include <QByteArray>
#include <QString>

#include <unistd.h>

namespace tavrino::test {

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    m_file = std::tmpfile();
    m_saved = ::dup(STDOUT_FILENO);
    if (m_file && m_saved >= 0)
        ::dup2(::fileno(m_file), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    // Qt Test reports failures on standard output too: hand on everything captured, so nothing
    // printed while capturing is lost.
    const QByteArray captured = text().toUtf8();
    if (m_saved >= 0) {
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }
    if (m_file)
        std::fclose(m_file);
    std::fwrite(captured.constData(), 1, size_t(captured.size()), stdout);
    std::fflush(stdout);
}

QString StdoutCapture::text() const
{
    std::fflush(stdout);
    QByteArray bytes;
    if (!m_file)
        return {};
    char buffer[4096];
    for (off_t offset = 0;;) {
        const ssize_t count = ::pread(::fileno(m_file), buffer, sizeof buffer, offset);
        if (count <= 0)
            break;
        bytes.append(buffer, count);
        offset += count;
    }
    return QString::fromUtf8(bytes);
}

QStringList StdoutCapture::lines(const QString &prefix) const
{
    QStringList result;
    const QStringList all = text().split(QLatin1Char('\n'));
    // The last piece follows the last line feed: an incomplete line, or nothing.
    for (qsizetype i = 0; i + 1 < all.size(); ++i) {
        if (all[i].startsWith(prefix))
            result << all[i];
    }
    return result;
}

} // namespace tavrino::test
