// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnvironment.h"

#include <QDir>
#include <QLocale>

#include <cstdlib>
#include <ctime>

namespace tavrino::test {

// Points HOME and the XDG variables at folders open to the owner alone, below a temp root named
// after the test and the process id, so test processes running side by side keep apart. It then
// settles the time zone and the default locale. ScopedTimeZone overrides the same TZ variable for
// a while; each change of TZ is followed by tzset().
void prepareIsolatedEnvironment(const char *testName)
{
    const QByteArray root = QDir::tempPath().toUtf8() + "/tavrino-test-" + testName + "-"
        + QByteArray::number(qint64(::getpid()));
    QDir().mkpath(QString::fromUtf8(root));
    const char *folders[][2] = {
        {"HOME", "/home"},
        {"XDG_DATA_HOME", "/data"},
        {"XDG_CACHE_HOME", "/cache"},
        {"XDG_CONFIG_HOME", "/config"},
        {"XDG_RUNTIME_DIR", "/runtime"},
    };
    for (const auto &[variable, suffix] : folders) {
        const QByteArray path = root + suffix;
        QDir().mkpath(QString::fromUtf8(path));
        QFile::setPermissions(QString::fromUtf8(path),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(variable, path);
    }
    // A zone chosen by the caller wins; an unset or empty TZ becomes Europe/Berlin.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "Europe/Berlin");
    ::tzset();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

ScopedTimeZone::ScopedTimeZone(const QByteArray &zone) : m_previous(qgetenv("TZ"))
{
    qputenv("TZ", zone);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    qputenv("TZ", m_previous);
    ::tzset();
}

QString sourceDir()
{
    return qEnvironmentVariable("TAVRINO_SOURCE_DIR", QStringLiteral(TAVRINO_SOURCE_DIR_DEFAULT));
}

} // namespace tavrino::test
