// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace tavrino::test {

// Media files the shared fixture writers do not make.

// A PCM WAV file of silence: audio without any video stream.
QString writeSilentWav(const QString &path, double seconds);
// The same clip with its index moved to the front (as phones and web exports store it), then cut
// to `fraction` of its bytes: it still opens, but its samples run past the end of the file.
QString writeTruncatedFastStart(const QString &sourceClip, const QString &path, double fraction);

// Runs a helper program that quits in some awkward state. Empty when it ended normally with
// status 0; otherwise what went wrong, naming `situation` for a hang.
QString quitProblem(const QString &program, const QStringList &arguments, const QString &situation);

} // namespace tavrino::test
