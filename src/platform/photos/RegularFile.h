// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/Result.h"

#include <QString>

#include <sys/stat.h>

namespace tavrino {

// Opens library files for reading without blocking, and keeps them only when they are regular
// files: a FIFO or device put where a photo was would otherwise stall its reader for good.
class RegularFile
{
public:
    enum class Links { follow, refuse };

    struct Error
    {
        enum Kind { missing, notRegular, unreadable };
        Kind kind = unreadable;
        // errno of the failed call; 0 for a file that opened but is no regular file.
        int errorNumber = 0;

        [[nodiscard]] QString describe() const;
    };

    struct Opened
    {
        // The caller owns and closes it.
        int fd = -1;
        struct stat info = {};
    };

    [[nodiscard]] static Result<Opened, Error> open(const QString &path, Links links);
};

} // namespace tavrino
