// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaTestFiles.h"

#include "media-writer/MediaWriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace tavrino::test {

namespace {

void appendLittleEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

} // namespace

QString writeSilentWav(const QString &path, double seconds)
{
    constexpr quint32 rate = 8000;
    const auto dataSize = quint32(seconds * rate) * 2;
    QByteArray wav("RIFF");
    appendLittleEndian(wav, 36 + dataSize, 4);
    wav.append("WAVEfmt ");
    appendLittleEndian(wav, 16, 4);
    appendLittleEndian(wav, 1, 2); // PCM
    appendLittleEndian(wav, 1, 2); // mono
    appendLittleEndian(wav, rate, 4);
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

QString writeTruncatedFastStart(const QString &sourceClip, const QString &path, double fraction)
{
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), sourceClip, QStringLiteral("-c"),
                  QStringLiteral("copy"), QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return {};
    return media::writeTruncated(path, fraction) ? path : QString();
}

QString quitProblem(const QString &program, const QStringList &arguments, const QString &situation)
{
    QProcess quitting;
    quitting.start(program, arguments);
    // Generous: a clean quit takes well under a second; a hang never ends.
    if (!quitting.waitForFinished(60'000)) {
        quitting.kill();
        quitting.waitForFinished();
        return QStringLiteral("the application hung on quit ") + situation;
    }
    if (quitting.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the application crashed on quit ") + situation;
    if (quitting.exitCode() != 0)
        return QStringLiteral("the application quit with status %1 ").arg(quitting.exitCode()) + situation;
    return {};
}

} // namespace tavrino::test
