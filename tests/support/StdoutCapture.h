// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <cstdio>

namespace tavrino::test {

// Sends the process's standard output (file descriptor 1) into a temporary file while it lives,
// so a test can read what the code under test printed; at its end, everything captured goes on
// to the real standard output.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Everything printed so far, as UTF-8.
    QString text() const;
    // The complete lines printed so far that start with `prefix`.
    QStringList lines(const QString &prefix) const;

private:
    std::FILE *m_file = nullptr;
    int m_saved = -1;
};

} // namespace tavrino::test
