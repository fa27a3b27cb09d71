// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/metadata/MediaProbe.h"

#include "platform/photos/FileDescriptor.h"
#include "platform/photos/RegularFile.h"
#include "platform/photos/decoding/ContentSniffer.h"
#include "platform/photos/decoding/ImageFormats.h"
#include "platform/photos/metadata/ImageMetadataReader.h"
#include "platform/photos/metadata/VideoMetadataReader.h"

#include <QFile>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrino {

namespace {

// A sidecar that cannot be read leaves its photo without the sidecar's tags: -1 then.
int openSidecar(const QString &path)
{
    if (path.isEmpty())
        return -1;
    // A file that fails to open is not reported here, so probe() still reads the photo and just
    // passes no sidecar path.
    const Result<RegularFile::Opened, RegularFile::Error> opened = RegularFile::open(path, RegularFile::Links::refuse);
    return opened.succeeded() ? opened.value().fd : -1;
}

} // namespace

MediaReading MediaProbe::probe(const QString &path, const QString &sidecarPath, const QString &logName)
{
    const Result<RegularFile::Opened, RegularFile::Error> opened = RegularFile::open(path, RegularFile::Links::refuse);
    if (!opened.succeeded())
        return MediaReading::skipped(QStringLiteral("cannot be opened: ") + opened.error()->describe());
    // Stays in scope until probe() returns, because the readers are given file.procPath() instead
    // of `path`. Renaming or replacing the file at `path` after this open therefore does not
    // change what is parsed.
    FileDescriptor file(opened.value().fd);
    const struct stat &info = opened.value().info;

    QByteArray header(ContentSniffer::headerSize, Qt::Uninitialized);
    const ssize_t count = pread(file.get(), header.data(), size_t(header.size()), 0);
    if (count < 0)
        return MediaReading::skipped(QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (count == 0)
        return MediaReading::skipped(QStringLiteral("empty file"));
    // A file shorter than headerSize fills only the front of the uninitialized buffer. Without the
    // cut, a 5-byte file would be classified partly by leftover memory.
    header.truncate(count);
    const ContentSniffer::Kind kind = ContentSniffer::classify(header);
    if (kind.mediaType == MediaType::unknown)
        return MediaReading::skipped(QStringLiteral("not a photo or video"));
    if (kind.mediaType == MediaType::image && !ImageFormats::isDecodable(kind.format))
        return MediaReading::skipped(QStringLiteral("no decoder for %1 images").arg(kind.format));

    MediaReading reading;
    if (kind.mediaType == MediaType::image) {
        // Lives to the end of this branch, so the descriptor behind sidecar.procPath() is still
        // open while the image reader uses it.
        FileDescriptor sidecar(openSidecar(sidecarPath));
        reading = ImageMetadataReader::read(file.procPath(), kind.format, qint64(info.st_size),
                                            sidecar.get() >= 0 ? sidecar.procPath() : QByteArray(),
                                            logName.isEmpty() ? path : logName);
    } else {
        reading = VideoMetadataReader::read(file.procPath(), kind.format);
    }
    // Applies to photos and videos alike; a skipped reading has no metadata and passes through
    // with its reason unchanged. Seconds and nanoseconds are combined to milliseconds: 1700000000
    // s and 250000000 ns give 1700000000250.
    if (reading.metadata && !reading.metadata->creationDate) {
        reading.metadata->creationDate = QDateTime::fromMSecsSinceEpoch(
            qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
    }
    return reading;
}

} // namespace tavrino
