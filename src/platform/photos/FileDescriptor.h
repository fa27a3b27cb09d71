// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <unistd.h>

namespace tavrino {

// An open POSIX file descriptor, closed when the object goes.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    [[nodiscard]] int get() const { return m_fd; }
    // Hands the descriptor over; the object no longer closes it.
    [[nodiscard]] int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // A path that reopens exactly this file, whatever happens to its name meanwhile.
    [[nodiscard]] QByteArray procPath() const { return "/proc/self/fd/" + QByteArray::number(m_fd); }

private:
    int m_fd;
};

} // namespace tavrino
