// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/LogCapture.h"

#include <QLoggingCategory>
#include <QMutexLocker>

namespace tavrino::test {

namespace {

// Takes over Qt's message handler while a capture lives: lines of its category are stored with
// their level in front, and the rest go on to the handler installed before. Qt calls a plain
// function with no object, so the handler finds its capture through this pointer, which has room
// for one capture at a time. A mutex guards the lines, since messages can come from several
// threads.
LogCapture *active = nullptr;

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

} // namespace

LogCapture::LogCapture(const char *category) : m_category(category)
{
    QLoggingCategory::setFilterRules(QString::fromLatin1(m_category) + QStringLiteral(".debug=true"));
    // Set before the handler goes in, so that its first message already finds the capture; the
    // destructor undoes these two steps in reverse.
    active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    active = nullptr;
    QLoggingCategory::setFilterRules(QString::fromLatin1(m_category) + QStringLiteral(".debug=false"));
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogCapture *capture = active;
    if (!capture)
        return;
    // The null check comes first, as a message may carry no category.
    if (context.category && capture->m_category == context.category) {
        QMutexLocker lock(&capture->m_mutex);
        capture->m_lines.append(QString::fromLatin1(levelName(type)) + QLatin1Char(' ') + message);
        return;
    }
    if (capture->m_previous)
        capture->m_previous(type, context, message);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

QStringList LogCapture::matching(const QString &text) const
{
    QMutexLocker lock(&m_mutex);
    QStringList found;
    for (const QString &line : m_lines) {
        if (line.contains(text))
            found.append(line);
    }
    return found;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

} // namespace tavrino::test
