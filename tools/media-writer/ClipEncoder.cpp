// SPDX-License-Identifier: GPL-3.0-or-later
#include "media-writer/ClipEncoder.h"

#include "media-writer/TrackMatrix.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tavrino::media {

namespace {

// Builds an ffmpeg command that draws a synthetic test picture, encodes and tags it, then runs it
// and waits at most this long, one minute. Requests are checked before the process starts, so a
// refused one leaves the target untouched. Rotation takes two steps that must agree: the filter
// chain stores the frames turned one way, and once ffmpeg has succeeded TrackMatrix records the
// turn that undoes it. A failed run can leave an incomplete file at the path, and removing it is
// up to the caller.
constexpr int processTimeoutMs = 60000;

QString ffmpegPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// drawtext treats quotes, colons, backslashes and percent signs as syntax; labels are names
// of fixtures, so anything beyond plain characters is dropped rather than escaped.
QString safeLabel(const QString &label)
{
    QString result;
    for (const QChar c : label) {
        if (c.isLetterOrNumber() || c == u' ' || c == u'_' || c == u'-' || c == u'.')
            result.append(c);
    }
    return result;
}

// The filter that stores upright frames turned against the display rotation.
QString storingTurn(int rotation)
{
    // The C++ remainder keeps the sign, so 360 is added before the second remainder: -90 becomes
    // 270.
    switch (((rotation % 360) + 360) % 360) {
    case 90:
        return QStringLiteral(",transpose=cclock");
    case 180:
        return QStringLiteral(",hflip,vflip");
    case 270:
        return QStringLiteral(",transpose=clock");
    default:
        return {};
    }
}

QString iso6709(const GeoPosition &position)
{
    // The widths count the sign and the point, which gives latitude two and longitude three degree
    // digits: 5.5 and -7.25 become `+05.5000-007.2500`. The fixed digits are what lets a reader
    // tell the fields apart.
    QString text = QString::asprintf("%+08.4f%+09.4f", position.latitude, position.longitude);
    if (position.altitude)
        text += QString::asprintf("%+.1f", *position.altitude);
    return text + QLatin1Char('/');
}

QString offsetDate(const QDateTime &value)
{
    // The sign is split off so that hours and minutes are divided from a positive number: -12600
    // seconds is -210 minutes and prints as `-0330`.
    const int minutes = value.offsetFromUtc() / 60;
    const int magnitude = std::abs(minutes);
    return value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QString::asprintf("%c%02d%02d", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

} // namespace

bool ClipEncoder::available()
{
    return !ffmpegPath().isEmpty();
}

WriteResult ClipEncoder::write(const QString &path, double seconds, QSize size, const ClipTags &tags)
{
    const QString ffmpeg = ffmpegPath();
    if (ffmpeg.isEmpty())
        return WriteResult::failure(QStringLiteral("ffmpeg not found"));
    const QString container = tags.container.isEmpty() ? QFileInfo(path).suffix().toLower() : tags.container;
    if (container != QLatin1String("mp4") && container != QLatin1String("mov"))
        return WriteResult::failure(path + QStringLiteral(": clips are written as MP4 or MOV"));
    const int rotation = ((tags.rotation % 360) + 360) % 360;
    if (rotation % 90 != 0)
        return WriteResult::failure(QStringLiteral("rotation must be a multiple of 90 degrees"));
    // The yuv420p format used below halves the colour planes in both directions, so odd sizes are
    // refused.
    if (seconds <= 0 || size.width() < 16 || size.height() < 16 || size.width() % 2 || size.height() % 2)
        return WriteResult::failure(
            QStringLiteral("a clip needs a positive length and an even size of at least 16x16"));

    // `size` is that of the stored frames: for 640x480 at 90 degrees the picture is drawn as
    // 480x640 and the transpose filter makes it 640x480 again.
    const QSize upright = rotation % 180 ? size.transposed() : size;
    const QString duration = QString::asprintf("%.3f", seconds);
    const QString label = safeLabel(tags.label.isEmpty() ? QFileInfo(path).completeBaseName() : tags.label);
    // Commas inside min() are escaped, since a bare one would start the next filter. The white
    // square marks the upright picture's top left corner, so a wrong turn shows even without a
    // label.
    QString video = QString::asprintf("testsrc2=size=%dx%d:rate=30:duration=", upright.width(), upright.height())
        + duration + QStringLiteral(",drawbox=x=0:y=0:w=min(iw\\,ih)/6:h=min(iw\\,ih)/6:color=white:t=fill");
    if (!label.isEmpty()) {
        video += QStringLiteral(",drawtext=text='") + label
            + QStringLiteral("':fontsize=min(w\\,h)/10:fontcolor=white:borderw=2:x=(w-tw)/2:y=(h-th)/2");
    }
    video += storingTurn(rotation);

    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"),        QStringLiteral("-y"),       QStringLiteral("-f"),
                          QStringLiteral("lavfi"),        QStringLiteral("-i"),       video};
    if (tags.withAudio) {
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=") + duration;
    }
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("veryfast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (tags.withAudio)
        arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("64k");
    if (tags.creationTime.isValid()) {
        arguments << QStringLiteral("-metadata")
                  << QStringLiteral("creation_time=")
                + tags.creationTime.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    }
    // The MP4/MOV muxer drops keys it does not know unless use_metadata_tags is set, and this date
    // needs such a key. The location then goes under its QuickTime key as well.
    if (tags.quickTimeCreationDate.isValid()) {
        arguments << QStringLiteral("-movflags") << QStringLiteral("use_metadata_tags") << QStringLiteral("-metadata")
                  << QStringLiteral("com.apple.quicktime.creationdate=") + offsetDate(tags.quickTimeCreationDate);
        if (tags.location) {
            arguments << QStringLiteral("-metadata")
                      << QStringLiteral("com.apple.quicktime.location.ISO6709=") + iso6709(*tags.location);
        }
    } else if (tags.location) {
        arguments << QStringLiteral("-metadata") << QStringLiteral("location=") + iso6709(*tags.location);
    }
    // Options apply to the output named after them, so the path comes last.
    arguments << QStringLiteral("-f") << container << path;

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(ffmpeg, arguments);
    // This is also false when ffmpeg could not be started. After a kill, the second wait lets the
    // process end before its QProcess is destroyed.
    if (!process.waitForFinished(processTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return WriteResult::failure(path + QStringLiteral(": ffmpeg did not finish"));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return WriteResult::failure(path + QStringLiteral(": ffmpeg failed: ")
                                    + QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    }
    // The matrix is changed in the finished file, so this must follow the exit code check; an
    // upright clip needs no change.
    return rotation ? TrackMatrix::setRotation(path, rotation) : WriteResult{};
}

} // namespace tavrino::media
