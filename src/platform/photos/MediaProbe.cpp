// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/MediaProbe.h"

#include "platform/photos/ContentSniffer.h"
#include "platform/photos/ImageMetadataReader.h"
#include "platform/photos/PhotosLogging.h"
#include "platform/photos/VideoMetadataReader.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrino {

namespace {

// Turns a media file into metadata, or into nothing when it is not a readable regular file, is
// empty, has an unknown kind or its reader gives up. probe() opens the file once, classifies its
// first bytes and hands the image or video reader a /proc path to that same descriptor, so a
// rename in between cannot swap the content. FileDescriptor owns the open file and has to outlive
// the reader call, because the /proc path works only while the descriptor is open.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

    // A path that reopens exactly this file, whatever happens to its name meanwhile.
    QByteArray procPath() const { return "/proc/self/fd/" + QByteArray::number(m_fd); }

private:
    int m_fd;
};

int openRegular(const QString &path, struct stat &info)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; O_NOFOLLOW refuses a path
    // whose last component is a symlink.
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

std::optional<MediaMetadata> MediaProbe::probe(const QString &path, const QString &sidecarPath)
{
    struct stat info{};
    FileDescriptor file(openRegular(path, info));
    if (file.get() < 0)
        return std::nullopt;

    QByteArray header(ContentSniffer::headerSize, Qt::Uninitialized);
    const ssize_t count = pread(file.get(), header.data(), size_t(header.size()), 0);
    if (count <= 0)
        return std::nullopt;
    header.truncate(count);
    const ContentSniffer::Kind kind = ContentSniffer::classify(header);
    if (kind.mediaType == MediaType::unknown)
        return std::nullopt;

    std::optional<MediaMetadata> metadata;
    if (kind.mediaType == MediaType::image) {
        struct stat sidecarInfo{};
        // A sidecar that is absent or cannot be opened is not an error: the reader then gets an
        // empty path.
        FileDescriptor sidecar(sidecarPath.isEmpty() ? -1 : openRegular(sidecarPath, sidecarInfo));
        metadata = ImageMetadataReader::read(file.procPath(), kind.format, qint64(info.st_size),
            sidecar.get() >= 0 ? sidecar.procPath() : QByteArray(), path);
    } else {
        metadata = VideoMetadataReader::read(file.procPath(), kind.format, path);
    }
    if (!metadata)
        return std::nullopt;
    // Without an embedded date the file's mtime stands in, cut to milliseconds: 1700000000 s and
    // 250999999 ns give 1700000000250.
    if (!metadata->creationDate) {
        metadata->creationDate = QDateTime::fromMSecsSinceEpoch(
            qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
    }
    return metadata;
}

} // namespace tavrino
