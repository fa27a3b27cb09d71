// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaTestFiles.h"

#include "media-writer/MediaWriter.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

namespace tavrino::test {

namespace {

// Lowest byte first: 8000 is 0x1f40, so two bytes give 40 1f. At most four bytes may be asked for,
// because shifting a 32-bit value by 32 or more is undefined.
void appendLittleEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// Does no bounds check of its own; the caller must make sure that four bytes are left at this
// position.
quint32 bigEndian(const QByteArray &bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// One box of an MP4 file: its type and where it starts and ends. An empty box stands for none.
struct Box
{
    QByteArray type;
    qsizetype start = 0;
    qsizetype end = 0;
};

// The boxes inside `parent` (the whole file for a box without a type) of the given type. Boxes
// with 64-bit sizes, which short clips do not have, end the walk.
QList<Box> children(const QByteArray &bytes, const Box &parent, const char *type)
{
    QList<Box> found;
    // A real box starts with a 4 byte size and a 4 byte type, which are skipped to reach its
    // content. The file as a whole has no such header.
    qsizetype at = parent.type.isEmpty() ? parent.start : parent.start + 8;
    while (at + 8 <= parent.end) {
        const qsizetype size = bigEndian(bytes, at);
        // Besides damaged sizes this catches 0 and 1, which have special meanings in MP4. A size
        // of 0 would also keep the walk at the same place forever.
        if (size < 8 || at + size > parent.end)
            break;
        if (bytes.mid(at + 4, 4) == type)
            found.append({bytes.mid(at + 4, 4), at, at + size});
        at += size;
    }
    return found;
}

// A missing box comes back empty, with start and end at 0. Searching inside that finds nothing, so
// lookups can be nested without a check at each level.
Box child(const QByteArray &bytes, const Box &parent, const char *type)
{
    const QList<Box> found = children(bytes, parent, type);
    return found.isEmpty() ? Box{} : found.first();
}

// Runs ffmpeg with `arguments`, which end with the file to write; answers that file, or empty.
QString copyClip(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")}
                     + arguments);
    // Without an installed ffmpeg the program does not start, waiting fails, and the result is
    // empty just as after a failed run.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return {};
    return arguments.last();
}

} // namespace

QString writeSilentWav(const QString &path, double seconds)
{
    constexpr quint32 rate = 8000;
    // Two bytes per 16-bit sample. Samples are cut to a whole number before doubling, so the data
    // does not end in half a sample; one second gives 16000 bytes.
    const auto dataSize = quint32(seconds * rate) * 2;
    QByteArray wav("RIFF");
    // Counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for the data
    // header, then the samples.
    appendLittleEndian(wav, 36 + dataSize, 4);
    wav.append("WAVEfmt ");
    appendLittleEndian(wav, 16, 4);
    appendLittleEndian(wav, 1, 2); // PCM
    appendLittleEndian(wav, 1, 2); // mono
    appendLittleEndian(wav, rate, 4);
    // Bytes per second: 8000 samples of two bytes each. The block size and sample width below must
    // agree with it.
    appendLittleEndian(wav, rate * 2, 4);
    appendLittleEndian(wav, 2, 2);
    appendLittleEndian(wav, 16, 2);
    wav.append("data");
    appendLittleEndian(wav, dataSize, 4);
    wav.append(QByteArray(qsizetype(dataSize), '\0'));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(wav) != wav.size())
        return {};
    return path;
}

QString writeFastStart(const QString &sourceClip, const QString &path)
{
    return copyClip({QStringLiteral("-i"), sourceClip, QStringLiteral("-c"), QStringLiteral("copy"),
                     QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
}

QString writeTrimmed(const QString &sourceClip, const QString &path, double startSeconds)
{
    return copyClip({QStringLiteral("-ss"), QString::number(startSeconds), QStringLiteral("-i"), sourceClip,
                     QStringLiteral("-c"), QStringLiteral("copy"), path});
}

QString writeTruncatedFastStart(const QString &sourceClip, const QString &path, double fraction)
{
    // The index has to be at the front before the cut, since an index at the end would be the
    // first thing lost.
    if (writeFastStart(sourceClip, path).isEmpty())
        return {};
    return media::writeTruncated(path, fraction) ? path : QString();
}

QString writeVideoChunksPastEnd(const QString &sourceClip, const QString &path)
{
    QFile source(sourceClip);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = source.readAll();
    // Added to an offset below, this moves it to or past the end of the file: in a file of 100000
    // bytes, 5000 becomes 105000. Offsets in this table have 32 bits, so the clip must be small
    // enough for the sum.
    const auto fileSize = quint32(bytes.size());
    bool patched = false;
    for (const Box &track : children(bytes, child(bytes, {"", 0, bytes.size()}, "moov"), "trak")) {
        const Box trackMedia = child(bytes, track, "mdia");
        const Box handler = child(bytes, trackMedia, "hdlr");
        // A full box: version and flags, a reserved word, then the handler type.
        if (handler.end - handler.start < 20 || bytes.mid(handler.start + 16, 4) != "vide")
            continue;
        // If any box on the way is missing the result is empty, which the size check below turns
        // into a failure.
        const Box offsets = child(bytes, child(bytes, child(bytes, trackMedia, "minf"), "stbl"), "stco");
        if (offsets.end - offsets.start < 16)
            return {};
        const quint32 count = bigEndian(bytes, offsets.start + 12);
        // At least two chunks are needed, because the last one keeps its offset, and the table
        // must lie inside its box before it is written to.
        if (count < 2 || offsets.start + 16 + 4 * qsizetype(count) > offsets.end)
            return {};
        for (quint32 chunk = 0; chunk + 1 < count; ++chunk) {
            const qsizetype at = offsets.start + 16 + 4 * qsizetype(chunk);
            // Overwrites the four bytes in place. The length of the data does not change, so the
            // box positions found earlier remain valid.
            qToBigEndian<quint32>(bigEndian(bytes, at) + fileSize, bytes.data() + at);
        }
        patched = true;
    }
    QFile file(path);
    // Without a video track nothing was patched, and no file is written rather than an unchanged
    // copy.
    if (!patched || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QString quitProblem(const QString &program, const QStringList &arguments, const QString &situation)
{
    QProcess quitting;
    quitting.start(program, arguments);
    // Generous: a clean quit takes well under a second; a hang never ends.
    if (!quitting.waitForFinished(60'000)) {
        quitting.kill();
        // Waits for the killed process to end, so that it is not still running when its QProcess
        // is destroyed.
        quitting.waitForFinished();
        return QStringLiteral("the application hung on quit ") + situation;
    }
    // Comes before the exit code, which means nothing after a crash.
    if (quitting.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the application crashed on quit ") + situation;
    if (quitting.exitCode() != 0)
        return QStringLiteral("the application quit with status %1 ").arg(quitting.exitCode()) + situation;
    return {};
}

} // namespace tavrino::test
