// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrino {

// Opens a path read-only and examines the resulting descriptor, not the path, so the file tested
// is the one handed back. Failures carry a kind and an errno for describe() to word.
QString RegularFile::Error::describe() const
{
    return kind == notRegular ? QStringLiteral("not a regular file")
                              : QString::fromLocal8Bit(std::strerror(errorNumber));
}

Result<RegularFile::Opened, RegularFile::Error> RegularFile::open(const QString &path, Links links)
{
    // O_NONBLOCK makes opening a FIFO without a writer return at once; O_NOFOLLOW refuses a
    // symlink only as the path's last component.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0);
    Opened opened;
    opened.fd = ::open(QFile::encodeName(path).constData(), flags);
    if (opened.fd < 0) {
        const int error = errno;
        return Error{error == ENOENT || error == ENOTDIR ? Error::missing : Error::unreadable, error};
    }
    if (::fstat(opened.fd, &opened.info) != 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(opened.fd);
        return Error{Error::unreadable, error};
    }
    if (!S_ISREG(opened.info.st_mode)) {
        ::close(opened.fd);
        return Error{Error::notRegular, 0};
    }
    return opened;
}

} // namespace tavrino
