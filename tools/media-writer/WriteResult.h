// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tavrino::media {

// The outcome of writing one fixture file: empty on success, else what went wrong.
struct [[nodiscard]] WriteResult
{
    QString error;

    bool ok() const { return error.isEmpty(); }
    explicit operator bool() const { return ok(); }

    static WriteResult failure(QString message) { return WriteResult{std::move(message)}; }
};

} // namespace tavrino::media
