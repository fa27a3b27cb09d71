// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <libheif/heif.h>

#include <memory>

namespace tavrino {

struct HeifContextDeleter
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HeifHandleDeleter
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextDeleter>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleDeleter>;

// A HEIF container opened by libheif over a file descriptor, reading only what libheif needs: the
// boxes that describe the items, then the data of the items it decodes. A thumbnail item thus
// costs its own few kilobytes, not the megabytes of the photo beside it. Reads stay within the
// size the file had when it was opened, so a file that shrinks meanwhile fails to decode instead
// of stalling.

class HeifFile
{
public:
    // The descriptor must stay open for the object's life; the object does not close it. Null when
    // libheif finds no primary image.
    [[nodiscard]] static std::unique_ptr<HeifFile> open(int fd, qint64 size);

    HeifFile(const HeifFile &) = delete;
    HeifFile &operator=(const HeifFile &) = delete;

    [[nodiscard]] heif_context *context() const { return m_context.get(); }
    [[nodiscard]] heif_image_handle *primary() const { return m_primary.get(); }

private:
    HeifFile(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    [[nodiscard]] bool readAt(char *target, qint64 position, qint64 length) const;

    static int64_t position(void *file);
    static int read(void *data, size_t size, void *file);
    static int seek(int64_t position, void *file);
    static heif_reader_grow_status waitForFileSize(int64_t targetSize, void *file);

    int m_fd;
    qint64 m_size;
    qint64 m_position = 0;
    bool m_opening = false;
    // Freed before the reader state above, which libheif uses until then.
    HeifContext m_context;
    HeifHandle m_primary;
};

} // namespace tavrino
