// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/HeifFile.h"

#include <QLoggingCategory>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

Q_LOGGING_CATEGORY(lcHeifFile, "HeifFile", QtWarningMsg)

namespace tavrino {

namespace {

// While opening, libheif reads the primary image's coded data whole, yet looks only at the
// parameter sets at its start; the rest is handed over as zeros.
constexpr qint64 openingReadLimit = 64 * 1024;

} // namespace

std::unique_ptr<HeifFile> HeifFile::open(int fd, qint64 size)
{
    static const heif_reader reader{1, &HeifFile::position, &HeifFile::read, &HeifFile::seek,
                                    &HeifFile::waitForFileSize};
    std::unique_ptr<HeifFile> file(new HeifFile(fd, size));
    file->m_opening = true;
    file->m_context.reset(heif_context_alloc());
    // Threads for a grid's tiles only come from the decode budget, once a whole image is decoded.
    heif_context_set_max_decoding_threads(file->m_context.get(), 0);
    heif_error error = heif_context_read_from_reader(file->m_context.get(), &reader, file.get(), nullptr);
    file->m_opening = false;
    if (error.code != heif_error_Ok) {
        qCDebug(lcHeifFile) << "libheif:" << error.message;
        return nullptr;
    }
    heif_image_handle *handle = nullptr;
    error = heif_context_get_primary_image_handle(file->m_context.get(), &handle);
    file->m_primary.reset(handle);
    if (error.code != heif_error_Ok || !handle) {
        qCDebug(lcHeifFile) << "libheif:" << error.message;
        return nullptr;
    }
    return file;
}

int64_t HeifFile::position(void *file)
{
    return static_cast<HeifFile *>(file)->m_position;
}

bool HeifFile::readAt(char *target, qint64 position, qint64 length) const
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t count = ::pread(m_fd, target + done, size_t(length - done), off_t(position + done));
        if (count < 0 && errno == EINTR)
            continue;
        // An error, or the end of a file that became shorter after it was opened.
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

int HeifFile::read(void *data, size_t size, void *file)
{
    auto *self = static_cast<HeifFile *>(file);
    if (size > size_t(self->m_size - self->m_position))
        return 1;
    const qint64 length = qint64(size);
    const qint64 fromFile = self->m_opening ? std::min(length, openingReadLimit) : length;
    if (!self->readAt(static_cast<char *>(data), self->m_position, fromFile))
        return 1;
    std::memset(static_cast<char *>(data) + fromFile, 0, size_t(length - fromFile));
    self->m_position += length;
    return 0;
}

int HeifFile::seek(int64_t position, void *file)
{
    auto *self = static_cast<HeifFile *>(file);
    if (position < 0 || position > self->m_size)
        return 1;
    self->m_position = position;
    return 0;
}

heif_reader_grow_status HeifFile::waitForFileSize(int64_t targetSize, void *file)
{
    return targetSize <= static_cast<HeifFile *>(file)->m_size ? heif_reader_grow_status_size_reached
                                                               : heif_reader_grow_status_size_beyond_eof;
}

} // namespace tavrino
