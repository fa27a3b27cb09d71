// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace tavrino::test {

// Reads written media back through independent decoders (exiv2, libheif, ffprobe, ffmpeg), so the
// writers are checked against what other programs see, not against themselves.
class MediaReadBack
{
public:
    // Every EXIF and XMP tag of an image file as exiv2 prints its raw value ("52/1 31/1 12/1").
    static QMap<QString, QString> imageTags(const QString &path);
    // The same for an XMP packet on its own (a sidecar).
    static QMap<QString, QString> xmpPacketTags(const QByteArray &packet);
    // Decimal degrees from an EXIF GPS rational triple and its reference; none when a
    // denominator is zero.
    static std::optional<double> gpsDegrees(const QString &rationals, const QString &reference);

    struct Heic
    {
        QImage image;
        QMap<QString, QString> exif;
    };
    // Decodes the primary image with its transforms applied and reads its Exif item.
    static std::optional<Heic> heic(const QString &path);

    // ffprobe's JSON for the format and streams; empty when ffprobe cannot read the file.
    static QJsonObject probe(const QString &path);
    // The display rotation ffprobe reports for the first video stream (counter-clockwise).
    static double probedRotation(const QJsonObject &probe);
    // The first video frame as a player shows it (rotation applied), through ffmpeg.
    static QImage firstFrame(const QString &path);

    // Mean absolute difference per channel (0-255) of two pictures scaled to 32x32.
    static double difference(const QImage &a, const QImage &b);
};

} // namespace tavrino::test
