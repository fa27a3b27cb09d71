// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace tavrino::test {

// Media files the shared fixture writers do not make.

// A PCM WAV file of silence: audio without any video stream.
QString writeSilentWav(const QString &path, double seconds);
// The same clip with its index moved to the front, as phones and web exports store it.
QString writeFastStart(const QString &sourceClip, const QString &path);
// The same clip from `startSeconds` on, copied without decoding: it keeps the samples from the key
// frame before that time and an edit list that hides them.
QString writeTrimmed(const QString &sourceClip, const QString &path, double startSeconds);
// The same clip with its index moved to the front, then cut to `fraction` of its bytes: it still
// opens, but its samples run past the end of the file.
QString writeTruncatedFastStart(const QString &sourceClip, const QString &path, double fraction);
// The same clip with the chunk offsets of its video track pointing past the end of the file, all
// but the last one's: the index still ends inside the file, but the start of the video cannot be
// read. The clip needs more than one video chunk, as a clip with sound has.
QString writeVideoChunksPastEnd(const QString &sourceClip, const QString &path);

// Runs a helper program that quits in some awkward state. Empty when it ended normally with
// status 0; otherwise what went wrong, naming `situation` for a hang.
QString quitProblem(const QString &program, const QStringList &arguments, const QString &situation);

} // namespace tavrino::test
