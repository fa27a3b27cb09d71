// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/MediaReadBack.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <memory>

namespace tavrino::test {

namespace {

// Turns media files into plain values that a test can compare: exiv2 tags as string maps, HEIC
// pixels through libheif, and stream facts and video frames through the ffprobe and ffmpeg
// programs. The exiv2 reads share collect() and the program calls share run(). The failures
// handled here come back as an empty map, object or image or as nullopt, so callers have to check
// for emptiness.
template <typename Data>
void collect(const Data &data, QMap<QString, QString> &tags)
{
    for (const auto &datum : data)
        tags.insert(QString::fromStdString(datum.key()), QString::fromStdString(datum.value().toString()));
}

// Returns an empty array when the program does not start, takes longer than 60 seconds, crashes or
// exits with a code other than 0. A program that prints nothing on success looks the same, so
// firstFrame() judges by the picture instead.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

} // namespace

QMap<QString, QString> MediaReadBack::imageTags(const QString &path)
{
    QMap<QString, QString> tags;
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        image->readMetadata();
        collect(image->exifData(), tags);
        // EXIF keys start with "Exif." and XMP keys with "Xmp.", so both fit in one map without
        // clashing. Where a key repeats, the last value stays.
        collect(image->xmpData(), tags);
    } catch (const Exiv2::AnyError &) {
        // Drops tags gathered before the throw, so a caller gets the full set or none.
        tags.clear();
    }
    return tags;
}

QMap<QString, QString> MediaReadBack::xmpPacketTags(const QByteArray &packet)
{
    QMap<QString, QString> tags;
    Exiv2::XmpData xmp;
    // The parser reports trouble through its return code; anything but 0 leaves the map empty.
    if (Exiv2::XmpParser::decode(xmp, packet.toStdString()) == 0)
        collect(xmp, tags);
    return tags;
}

std::optional<double> MediaReadBack::gpsDegrees(const QString &rationals, const QString &reference)
{
    const QStringList parts = rationals.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A photo without the tag passes an empty string, which has no parts and ends here.
    if (parts.size() != 3)
        return std::nullopt;
    // Degrees, minutes and seconds are divided by 1, 60 and 3600: "52/1 31/1 12/1" gives 52 +
    // 0.51667 + 0.00333 = 52.52, and -52.52 with the reference "S".
    double value = 0;
    double scale = 1;
    for (const QString &part : parts) {
        const QStringList fraction = part.split(QLatin1Char('/'));
        // A denominator that is not a number converts to 0 and is refused as well.
        if (fraction.size() != 2 || fraction[1].toDouble() == 0)
            return std::nullopt;
        value += fraction[0].toDouble() / fraction[1].toDouble() / scale;
        scale *= 60;
    }
    return reference == QLatin1String("S") || reference == QLatin1String("W") ? -value : value;
}

std::optional<MediaReadBack::Heic> MediaReadBack::heic(const QString &path)
{
    // Each libheif object gets an owner as soon as it exists, so the early returns below free what
    // was made so far. Destruction runs backwards: image, handle, then context.
    std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> handle(rawHandle,
                                                                                   heif_image_handle_release);
    heif_image *rawImage = nullptr;
    // Interleaved RGB puts three bytes per pixel in a single plane, the layout Format_RGB888
    // expects below.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, void (*)(const heif_image *)> image(rawImage, heif_image_release);

    Heic result;
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // The QImage merely wraps libheif's buffer, which is freed on return, so copy() has to detach
    // the pixels. The stride is passed because rows may be padded.
    result.image = QImage(plane, width, height, stride, QImage::Format_RGB888).copy();

    heif_item_id exifId = 0;
    // The Exif item is optional: without one the picture is still returned, with an empty map.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &exifId, 1) == 1) {
        QByteArray block(qsizetype(heif_image_handle_get_metadata_size(handle.get(), exifId)), Qt::Uninitialized);
        if (heif_image_handle_get_metadata(handle.get(), exifId, block.data()).code == heif_error_Ok
            && block.size() > 4) {
            // The Exif item starts with the offset of the TIFF header behind its own four bytes.
            const quint32 offset = qFromBigEndian<quint32>(block.constData());
            // An offset of 0 puts the TIFF data at byte 4, an offset of 6 at byte 10.
            const QByteArray tiff = block.mid(4 + offset);
            Exiv2::ExifData exif;
            try {
                Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(tiff.constData()),
                                          uint32_t(tiff.size()));
                collect(exif, result.exif);
            } catch (const Exiv2::AnyError &) {
                result.exif.clear();
            }
        }
    }
    return result;
}

QJsonObject MediaReadBack::probe(const QString &path)
{
    const QByteArray json = run(QStringLiteral("ffprobe"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                                 QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"), path});
    // Empty output parses to a null document, whose object is empty.
    return QJsonDocument::fromJson(json).object();
}

double MediaReadBack::probedRotation(const QJsonObject &probe)
{
    for (const QJsonValue stream : probe.value(QLatin1String("streams")).toArray()) {
        if (stream[QLatin1String("codec_type")].toString() != QLatin1String("video"))
            continue;
        for (const QJsonValue side : stream[QLatin1String("side_data_list")].toArray()) {
            if (side[QLatin1String("side_data_type")].toString() == QLatin1String("Display Matrix"))
                return side[QLatin1String("rotation")].toDouble();
        }
        // The first video stream decides; without a display matrix it counts as not rotated.
        return 0;
    }
    return 0;
}

QImage MediaReadBack::firstFrame(const QString &path)
{
    QTemporaryDir dir;
    const QString frame = dir.filePath(QStringLiteral("frame.png"));
    // The outcome is not looked at here: if ffmpeg writes no picture, loading it below yields a
    // null image. The load happens before the temporary folder is removed.
    run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-i"), path,
         QStringLiteral("-frames:v"), QStringLiteral("1"), frame});
    return QImage(frame);
}

double MediaReadBack::difference(const QImage &a, const QImage &b)
{
    // Shrinking both to one size makes pictures of different dimensions comparable and evens out
    // fine detail such as compression noise.
    const QSize probeSize(32, 32);
    const QImage left = a.scaled(probeSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
    const QImage right = b.scaled(probeSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < probeSize.height(); ++y) {
        for (int x = 0; x < probeSize.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Black against white gives 255; a difference of 30 in red alone, at each pixel, gives 30 / 3
    // = 10.
    return total / (3.0 * probeSize.width() * probeSize.height());
}

} // namespace tavrino::test
