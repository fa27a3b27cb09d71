// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/metadata/ImageMetadataReader.h"

#include "platform/photos/FileDescriptor.h"
#include "platform/photos/PhotosLogging.h"
#include "platform/photos/decoding/ImageFormats.h"
#include "platform/photos/decoding/JpegHeader.h"
#include "platform/photos/metadata/CreationDateParser.h"
#include "platform/photos/metadata/XmpPacketReader.h"

#include <QFile>
#include <QImageReader>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <fcntl.h>

#include <cmath>
#include <mutex>

namespace tavrino {

namespace {

// Collects an image's date, location, rating, camera tags, motion clip and pixel size. read()
// takes a JPEG's tags straight from its header segments, and lets exiv2 read other formats and the
// JPEGs this fails for. It fills the metadata from EXIF and XMP, then settles the display size,
// and last lets the sidecar fill gaps. Broken metadata alone does not reject a file; a missing or
// implausible size does. The XMP toolkit is shared by the whole process, so this mutex is too, and
// read() runs initialize() before it touches exiv2.
std::mutex xmpToolkitMutex;

// exiv2 calls this before and after its work in the XMP toolkit, which is not thread-safe. Lock
// and unlock arrive as separate calls, so a scoped guard cannot be used.
void lockXmpToolkit(void *, bool lock)
{
    if (lock)
        xmpToolkitMutex.lock();
    else
        xmpToolkitMutex.unlock();
}

void forwardExivMessage(int level, const char *message)
{
    if (level >= Exiv2::LogMsg::warn)
        qCDebug(lcPhotoScanner) << "exiv2:" << QString::fromUtf8(message).trimmed();
}

// A missing or empty tag gives an empty string, which the date parser, ratedFive and toInt all
// refuse, so callers need no check of their own.
QString exifText(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0)
        return {};
    return QString::fromUtf8(it->toString().c_str()).trimmed();
}

std::optional<double> exifDegrees(const Exiv2::ExifData &exif, const char *valueKey, const char *refKey)
{
    const auto it = exif.findKey(Exiv2::ExifKey(valueKey));
    if (it == exif.end() || it->count() < 1)
        return std::nullopt;
    // GPS positions are unsigned rationals: read as signed, 4294967295/1 would pass for -1.
    const auto *unsignedParts = dynamic_cast<const Exiv2::URationalValue *>(&it->value());
    // The parts are degrees, minutes and seconds, each worth a sixtieth of the one before: 52/1,
    // 30/1, 36/1 gives 52 + 0.5 + 0.01 = 52.51. Missing minutes or seconds count as zero.
    double degrees = 0.0;
    double scale = 1.0;
    for (long index = 0; index < it->count() && index < 3; ++index) {
        double numerator = 0.0;
        double denominator = 0.0;
        if (unsignedParts) {
            const Exiv2::URational &part = unsignedParts->value_.at(size_t(index));
            numerator = double(part.first);
            denominator = double(part.second);
        } else {
            const Exiv2::Rational part = it->toRational(index);
            numerator = double(part.first);
            denominator = double(part.second);
        }
        // Dividing by zero would give infinity or NaN, so one such part discards the whole angle,
        // even if it is only the seconds.
        if (denominator == 0.0)
            return std::nullopt;
        degrees += numerator / denominator / scale;
        scale *= 60.0;
    }
    // The sign lives in the separate reference tag. Without it the angle stays positive, that is
    // north or east.
    const QString ref = exifText(exif, refKey).toUpper();
    if (ref == QLatin1String("S") || ref == QLatin1String("W"))
        degrees = -degrees;
    if (!std::isfinite(degrees))
        return std::nullopt;
    return degrees;
}

// XMP writes "52,31.2N" or "52,31,12N".
std::optional<double> xmpDegrees(const QString &text)
{
    if (text.size() < 2)
        return std::nullopt;
    const QChar direction = text.back().toUpper();
    if (direction != QLatin1Char('N') && direction != QLatin1Char('S') && direction != QLatin1Char('E')
        && direction != QLatin1Char('W')) {
        return std::nullopt;
    }
    const QStringList parts = text.chopped(1).split(QLatin1Char(','));
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    // Two parts are degrees and decimal minutes, three add seconds. "52,31.2N" gives 52 + 31.2/60
    // = 52.52, and "52,31,12N" gives 52 + 31/60 + 12/3600, the same value.
    double degrees = 0.0;
    double scale = 1.0;
    for (const QString &part : parts) {
        bool ok = false;
        const double value = part.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        degrees += value / scale;
        scale *= 60.0;
    }
    if (direction == QLatin1Char('S') || direction == QLatin1Char('W'))
        degrees = -degrees;
    if (!std::isfinite(degrees))
        return std::nullopt;
    return degrees;
}

// Half a position is worth nothing: with either angle missing there is no coordinate, and the
// caller can try its next source.
std::optional<GeoCoordinate> validCoordinate(std::optional<double> latitude, std::optional<double> longitude)
{
    if (!latitude || !longitude)
        return std::nullopt;
    const GeoCoordinate coordinate{*latitude, *longitude};
    if (!coordinate.isValid())
        return std::nullopt;
    return coordinate;
}

std::optional<GeoCoordinate> xmpLocation(const XmpFields &xmp)
{
    return validCoordinate(xmpDegrees(xmp.gpsLatitude), xmpDegrees(xmp.gpsLongitude));
}

std::optional<QDateTime> xmpDate(const XmpFields &xmp)
{
    // The first text that parses wins, so an empty or malformed field does not hide a usable one
    // after it.
    for (const QString *text : {&xmp.dateTimeOriginal, &xmp.photoshopDateCreated, &xmp.createDate}) {
        if (auto date = CreationDateParser::fromIso8601(*text))
            return date;
    }
    return std::nullopt;
}

bool ratedFive(const QString &rating)
{
    bool ok = false;
    // Read as a number, so that "5.0" counts like "5". An empty rating fails to parse and is no
    // favorite.
    const double value = rating.toDouble(&ok);
    return ok && value == 5.0;
}

bool isTrue(const QString &text)
{
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

// The motion-photo clip sits at the end of the file; its length comes from the Google camera
// tags (MicroVideoOffset counts from the end) or from the container directory's MotionPhoto item.
qint64 motionClipLength(const XmpFields &xmp)
{
    // A flagged micro video whose offset is missing, malformed or not positive falls through to
    // the container item below. Zero means that there is no clip.
    if (isTrue(xmp.microVideo)) {
        bool ok = false;
        const qint64 length = xmp.microVideoOffset.toLongLong(&ok);
        if (ok && length > 0)
            return length;
    }
    bool ok = false;
    const qint64 length = xmp.motionPhotoItemLength.toLongLong(&ok);
    return ok && length > 0 ? length : 0;
}

// Accepts a clip only when its bytes start like an ISO media file, so a wrong length never hands
// a player the middle of a JPEG.
bool clipStartsAt(const QByteArray &path, qint64 offset)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return false;
    // An ISO media file opens with a four-byte box size followed by the box type, so "ftyp" is
    // expected at byte 4. Fewer than eight bytes left also means no clip.
    const QByteArray head = file.read(8);
    return head.size() == 8 && head.mid(4, 4) == "ftyp";
}

// Sets the pixel size in display orientation; returns why the file is no usable image, or nothing.
QString readSize(const QByteArray &path, const QString &format, QSize stored, int orientation, MediaMetadata &metadata)
{
    if (format == QLatin1String("heif") || format == QLatin1String("avif")) {
        // libheif reports the size with the container's rotation applied, which is how HEIF
        // stores orientation; the EXIF tag beside it must not turn it a second time.
        heif_context *context = heif_context_alloc();
        if (context && heif_context_read_from_file(context, path.constData(), nullptr).code == heif_error_Ok) {
            heif_image_handle *handle = nullptr;
            if (heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
                metadata.pixelWidth = heif_image_handle_get_width(handle);
                metadata.pixelHeight = heif_image_handle_get_height(handle);
                heif_image_handle_release(handle);
            }
        }
        // The context is freed whether or not the file could be read. The handle taken from it was
        // released before this.
        if (context)
            heif_context_free(context);
        // HEIF is always decoded whole. The header's size is only a claim (a 640x480 picture
        // can say 30000x30000), and one beyond what the decoder allocates can never be shown
        // at that size: such a file counts as broken.
        if (qint64(metadata.pixelWidth) * metadata.pixelHeight > ImageFormats::maximumDecodedPixels) {
            const QString claim = QString::asprintf("claims an implausible size of %dx%d", metadata.pixelWidth,
                                                    metadata.pixelHeight);
            metadata.pixelWidth = 0;
            metadata.pixelHeight = 0;
            return claim;
        }
        return {};
    }
    int width = stored.width();
    int height = stored.height();
    // Reached when the tags gave no size, or when read() reset it after an exception. Qt's reader
    // then finds the size on its own, independent of the metadata.
    if (width <= 0 || height <= 0) {
        QImageReader reader(QFile::decodeName(path));
        const QSize size = reader.size();
        width = size.width();
        height = size.height();
    }
    // No size is not reported as a reason here; read() notices it and can add the metadata error
    // to its message.
    if (width <= 0 || height <= 0)
        return {};
    // EXIF orientations 5 to 8 include a quarter turn, so 4000x3000 stored with orientation 6 is
    // shown as 3000x4000. The others keep width and height.
    if (orientation >= 5 && orientation <= 8)
        std::swap(width, height);
    metadata.pixelWidth = width;
    metadata.pixelHeight = height;
    return {};
}

// exiv2 has already run the packet through the XMP toolkit, which leaves no properties when it
// refuses the packet: then it counts as absent, as it always has.
XmpFields xmpFields(const Exiv2::XmpData &xmp)
{
    return xmp.empty() ? XmpFields() : XmpPacketReader::read(QByteArrayView(xmp.xmpPacket()));
}

// What the index takes from an image's embedded metadata.
struct Tags
{
    Exiv2::ExifData exif;
    XmpFields xmp;
    // The size as encoded, before orientation; readSize does the turning.
    QSize stored;
};

// A JPEG's header segments, read directly: no XMP toolkit and its process-wide lock, and only the
// bytes the segments take. None when the header needs exiv2's own reading.
std::optional<Tags> jpegTags(const QByteArray &path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const FileDescriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    const std::optional<JpegHeader::Segments> segments = JpegHeader::read(file.get());
    if (!segments)
        return std::nullopt;
    Tags tags;
    if (!segments->exif.isEmpty()) {
        try {
            const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(
                tags.exif, reinterpret_cast<const Exiv2::byte *>(segments->exif.constData()),
                uint32_t(segments->exif.size()));
            // Data without a valid byte order counts as no EXIF, while XMP and size are still
            // used. An exception instead returns nullopt, which sends the file to exivTags.
            if (order == Exiv2::invalidByteOrder)
                tags.exif.clear();
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
    if (!segments->xmpPacket.isEmpty())
        tags.xmp = XmpPacketReader::read(segments->xmpPacket);
    tags.stored = QSize(segments->width, segments->height);
    return tags;
}

// Throws when exiv2 cannot open or parse the file; read() catches that. The accessors have nothing
// to give until readMetadata() has run, and the tags are copied because the image is destroyed on
// return.
Tags exivTags(const QByteArray &path)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    return {image->exifData(), xmpFields(image->xmpData()), QSize(image->pixelWidth(), image->pixelHeight())};
}

// Adds to the embedded metadata and does not override it. A rating of five sets the favorite, but
// a lower one does not clear it; date and location are taken only where the image had none. A
// sidecar that cannot be read is logged and otherwise ignored.
void readSidecar(const QByteArray &sidecarPath, MediaMetadata &metadata, bool hadEmbeddedDate, const QString &name)
{
    try {
        auto sidecar = Exiv2::ImageFactory::open(sidecarPath.toStdString());
        if (!sidecar.get())
            return;
        sidecar->readMetadata();
        const XmpFields xmp = xmpFields(sidecar->xmpData());
        if (ratedFive(xmp.rating))
            metadata.favorite = true;
        if (!hadEmbeddedDate) {
            if (auto date = xmpDate(xmp))
                metadata.creationDate = date;
        }
        if (!metadata.location)
            metadata.location = xmpLocation(xmp);
    } catch (const std::exception &error) {
        // exiv2's message can contain the path it was given, so that is replaced by the image's
        // log name with ".xmp" added.
        qCInfo(lcPhotoScanner).noquote() << "Ignoring the unreadable sidecar of" << name
                                         << QString::fromUtf8(error.what())
                                                .replace(QFile::decodeName(sidecarPath), name + QStringLiteral(".xmp"));
    }
}

} // namespace

void ImageMetadataReader::initialize()
{
    static std::once_flag once;
    // Setting up the XMP toolkit is not thread-safe. With call_once, threads arriving together
    // wait until the first has finished, so none goes on to parse with a half-prepared library.
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize(lockXmpToolkit, nullptr);
        // exiv2 refuses ISO base media containers such as HEIF and AVIF until this is switched on.
        Exiv2::enableBMFF(true);
        Exiv2::LogMsg::setHandler(forwardExivMessage);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
    });
}

// The path is opened several times: for the tags, the clip check and the size. It must therefore
// name the same file during the whole call, and fileSize must be that file's size, since the
// clip's offset is computed from it.
MediaReading ImageMetadataReader::read(const QByteArray &path, const QString &format, qint64 fileSize,
                                       const QByteArray &sidecarPath, const QString &logName)
{
    const QString name = logName.isEmpty() ? QFile::decodeName(path) : logName;
    // exiv2 names the file it failed on; the descriptor link it was given means nothing in a log.
    const auto named = [&](const char *text) { return QString::fromUtf8(text).replace(QFile::decodeName(path), name); };
    QString metadataError;
    initialize();
    MediaMetadata metadata;
    metadata.mediaType = MediaType::image;
    metadata.format = format;
    QSize stored;
    int orientation = 1;
    try {
        // Only JPEG has the direct way. Other formats, and JPEGs whose header gave nullopt, go
        // through exiv2, whose exceptions end in the catch below.
        std::optional<Tags> read = format == QLatin1String("jpeg") ? jpegTags(path) : std::nullopt;
        if (!read)
            read = exivTags(path);
        const Exiv2::ExifData &exif = read->exif;
        const XmpFields &xmp = read->xmp;
        stored = read->stored;

        metadata.creationDate = CreationDateParser::fromExif(exifText(exif, "Exif.Photo.DateTimeOriginal"),
                                                             exifText(exif, "Exif.Photo.SubSecTimeOriginal"),
                                                             exifText(exif, "Exif.Photo.OffsetTimeOriginal"));
        if (!metadata.creationDate)
            metadata.creationDate = xmpDate(xmp);
        // DateTime is when the file was last changed, which an editor may have rewritten, so it
        // comes after the original date and the XMP dates.
        if (!metadata.creationDate) {
            metadata.creationDate = CreationDateParser::fromExif(exifText(exif, "Exif.Image.DateTime"),
                                                                 exifText(exif, "Exif.Photo.SubSecTime"),
                                                                 exifText(exif, "Exif.Photo.OffsetTime"));
        }

        metadata.location = validCoordinate(
            exifDegrees(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef"),
            exifDegrees(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef"));
        if (!metadata.location)
            metadata.location = xmpLocation(xmp);

        metadata.favorite = ratedFive(xmp.rating) || ratedFive(exifText(exif, "Exif.Image.Rating"));
        metadata.cameraMake = exifText(exif, "Exif.Image.Make");
        metadata.lensModel = exifText(exif, "Exif.Photo.LensModel");
        metadata.panoramaTagged = !xmp.projectionType.isEmpty() || isTrue(xmp.usePanoramaViewer);

        // A missing or non-numeric tag leaves the orientation at 1, which means no turn.
        bool ok = false;
        const int tagged = exifText(exif, "Exif.Image.Orientation").toInt(&ok);
        if (ok)
            orientation = tagged;

        if (format == QLatin1String("jpeg")) {
            const qint64 clipLength = motionClipLength(xmp);
            // The length counts back from the end: 2,000,000 in a file of 5,000,000 bytes puts the
            // clip at 3,000,000. It must be shorter than the file, otherwise the offset would be
            // zero or negative and leave no room for the picture.
            if (clipLength > 0 && clipLength < fileSize && clipStartsAt(path, fileSize - clipLength)) {
                metadata.embeddedVideoOffset = fileSize - clipLength;
                metadata.embeddedVideoLength = clipLength;
            }
        }
    } catch (const std::exception &error) {
        // The metadata is broken, the pixels may not be: the size decides below.
        metadataError = named(error.what());
        // An invalid size makes readSize ask Qt instead. Fields filled before the exception are
        // kept.
        stored = QSize();
    }
    // Has to follow the tags, since it needs the stored size and the orientation they gave.
    if (const QString implausible = readSize(path, format, stored, orientation, metadata); !implausible.isEmpty())
        return MediaReading::skipped(implausible);
    if (metadata.pixelWidth <= 0 || metadata.pixelHeight <= 0) {
        return MediaReading::skipped(metadataError.isEmpty() ? QStringLiteral("image size unreadable")
                                                             : QStringLiteral("unreadable image: ") + metadataError);
    }
    if (!metadataError.isEmpty())
        qCInfo(lcPhotoScanner).noquote() << "Indexing image without its unreadable metadata:" << name << metadataError;
    // Comes last because it fills only what is still empty. Any date found above counts as
    // embedded, even the fallback DateTime, and keeps the sidecar's date out.
    if (!sidecarPath.isEmpty())
        readSidecar(sidecarPath, metadata, metadata.creationDate.has_value(), name);
    return {metadata, {}};
}

} // namespace tavrino
