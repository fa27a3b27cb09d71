// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/metadata/MediaProbe.h"

#include "platform/photos/FileDescriptor.h"
#include "platform/photos/decoding/ContentSniffer.h"
#include "platform/photos/decoding/ImageFormats.h"
#include "platform/photos/metadata/ImageMetadataReader.h"
#include "platform/photos/metadata/VideoMetadataReader.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrino {

namespace {

int openRegular(const QString &path, struct stat &info)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

MediaReading MediaProbe::probe(const QString &path, const QString &sidecarPath, const QString &logName)
{
    struct stat info
    {
    };
    FileDescriptor file(openRegular(path, info));
    if (file.get() < 0)
        return MediaReading::skipped(QStringLiteral("cannot be opened: ")
                                     + QString::fromLocal8Bit(std::strerror(errno)));

    QByteArray header(ContentSniffer::headerSize, Qt::Uninitialized);
    const ssize_t count = pread(file.get(), header.data(), size_t(header.size()), 0);
    if (count < 0)
        return MediaReading::skipped(QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (count == 0)
        return MediaReading::skipped(QStringLiteral("empty file"));
    header.truncate(count);
    const ContentSniffer::Kind kind = ContentSniffer::classify(header);
    if (kind.mediaType == MediaType::unknown)
        return MediaReading::skipped(QStringLiteral("not a photo or video"));
    if (kind.mediaType == MediaType::image && !ImageFormats::isDecodable(kind.format))
        return MediaReading::skipped(QStringLiteral("no decoder for %1 images").arg(kind.format));

    MediaReading reading;
    if (kind.mediaType == MediaType::image) {
        struct stat sidecarInfo
        {
        };
        FileDescriptor sidecar(sidecarPath.isEmpty() ? -1 : openRegular(sidecarPath, sidecarInfo));
        reading = ImageMetadataReader::read(file.procPath(), kind.format, qint64(info.st_size),
                                            sidecar.get() >= 0 ? sidecar.procPath() : QByteArray(),
                                            logName.isEmpty() ? path : logName);
    } else {
        reading = VideoMetadataReader::read(file.procPath(), kind.format);
    }
    if (reading.metadata && !reading.metadata->creationDate) {
        reading.metadata->creationDate = QDateTime::fromMSecsSinceEpoch(
            qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
    }
    return reading;
}

} // namespace tavrino
