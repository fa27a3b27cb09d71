// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/LoaderFiles.h"

#include "loading/AssetLoaderLog.h"
#include "platform/photos/ResourceWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrino {

namespace {

QString truncatedToBytes(const QString &text, int maxBytes)
{
    QString result;
    int bytes = 0;
    for (const QChar character : text) {
        const int size = int(QString(character).toUtf8().size());
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        result.append(character);
    }
    return result;
}

QString createPrivateDirectory(QString parent)
{
    if (parent.isEmpty())
        parent = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (parent.isEmpty() || !QDir().mkpath(parent))
        return {};
    // mkdtemp creates the folder with mode 0700 under a name nobody can predict.
    QByteArray pattern = QFile::encodeName(QDir(parent).absoluteFilePath(QStringLiteral("loader-XXXXXX")));
    if (!::mkdtemp(pattern.data())) {
        qCCritical(lcAssetLoader).noquote() << QString::asprintf("Could not create the loader folder: %s", std::strerror(errno));
        return {};
    }
    return QDir::cleanPath(QFile::decodeName(pattern));
}

} // namespace

LoaderFiles::LoaderFiles(const QString &parentDirectory) : m_directory(createPrivateDirectory(parentDirectory)) {}

LoaderFiles::~LoaderFiles()
{
    if (m_directory.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(m_directory);
    // Only an empty folder goes; files left behind by writes still running stay with their owner.
    ::rmdir(path.constData());
}

QString LoaderFiles::safeBaseName(const QString &name, int maxBytes)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar character : name) {
        if (character == QLatin1Char('/') || character == QLatin1Char('\\'))
            cleaned.append(QLatin1Char('_'));
        else if (character.category() == QChar::Other_Control || character.category() == QChar::Other_Format
                 || character == QChar(0x7f))
            continue;
        else
            cleaned.append(character);
    }
    while (cleaned.startsWith(QLatin1Char('.')))
        cleaned.remove(0, 1);
    cleaned = cleaned.trimmed();
    if (cleaned.isEmpty())
        return {};
    if (cleaned.toUtf8().size() <= maxBytes)
        return cleaned;

    // Too long: keep the start and the extension, and a digest of the whole name so that two long
    // names never meet in one file.
    const qsizetype dot = cleaned.lastIndexOf(QLatin1Char('.'));
    QString extension = dot > 0 && cleaned.size() - dot <= 16 ? cleaned.mid(dot) : QString();
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(cleaned.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    const int room = maxBytes - int(extension.toUtf8().size()) - int(digest.size()) - 1;
    return truncatedToBytes(cleaned, std::max(0, room)) + QLatin1Char('-') + digest + extension;
}

QString LoaderFiles::pathFor(const QString &name) const
{
    const QString safe = safeBaseName(name);
    if (m_directory.isEmpty() || safe.isEmpty())
        return {};
    return m_directory + QLatin1Char('/') + safe;
}

QString LoaderFiles::temporaryPath() const
{
    if (m_directory.isEmpty())
        return {};
    return m_directory + QStringLiteral("/.part-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool LoaderFiles::isInside(const QString &path) const
{
    if (m_directory.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo info(path);
    return QDir::cleanPath(info.absolutePath()) == m_directory && info.fileName() != QStringLiteral("..")
        && info.fileName() != QStringLiteral(".");
}

bool LoaderFiles::adopt(const QString &temporaryPath, const QString &finalPath)
{
    if (!isInside(temporaryPath) || !isInside(finalPath))
        return false;
    const QByteArray from = QFile::encodeName(temporaryPath);
    const QByteArray to = QFile::encodeName(finalPath);
    struct stat status {};
    if (::lstat(from.constData(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        ::unlink(from.constData());
        return false;
    }
    ::chmod(from.constData(), S_IRUSR | S_IWUSR);
    if (const int error = ResourceWriter::renameNoReplace(from, to); error != 0) {
        ::unlink(from.constData());
        if (error == EEXIST && m_adopted.contains(finalPath))
            return owns(finalPath);
        return false;
    }
    m_adopted.insert(finalPath);
    return true;
}

bool LoaderFiles::owns(const QString &path) const
{
    if (!m_adopted.contains(path))
        return false;
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_uid == ::geteuid();
}

void LoaderFiles::remove(const QString &path)
{
    if (!isInside(path))
        return;
    ::unlink(QFile::encodeName(path).constData());
    m_adopted.remove(path);
}

void LoaderFiles::removeAdopted()
{
    const QSet<QString> adopted = m_adopted;
    for (const QString &path : adopted)
        remove(path);
}

} // namespace tavrino
