// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tavrino {

// A failure of a library request. `message` is the German text a user may see (the "localized
// description"); `code` tells failures apart in code and logs.
struct PhotoError
{
    enum Code : int {
        notFound = 1,        // the identifier names no asset, or its file is gone
        unreadable = 2,      // the file exists but cannot be read or decoded
        networkRequired = 3, // the data is not on this machine and network access was not allowed
        stalled = 4,         // a copy from a remote file system stopped making progress
        noSpace = 5,         // not enough free space for a copy
        fileExists = 6,      // a write target already exists
        writeFailed = 7,
        cancelled = 8,
        noResource = 9,    // the asset has no resource of the asked kind
        notConnected = 10, // the share or drive that holds the file is not connected
    };

    int code = 0;
    QString message;

    friend bool operator==(const PhotoError &, const PhotoError &) = default;
};

inline PhotoError storageNotConnectedError()
{
    return {PhotoError::notConnected, QStringLiteral("Der Speicherort dieser Datei ist nicht verbunden.")};
}

} // namespace tavrino
