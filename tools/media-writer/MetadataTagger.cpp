// SPDX-License-Identifier: GPL-3.0-or-later
#include "media-writer/MetadataTagger.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <mutex>

namespace tavrino::media {

namespace {

// Turns tag structs into metadata through exiv2, in three forms: written into an existing JPEG, as
// a bare EXIF block, or as an XMP packet for a sidecar. Each entry point runs its work inside
// guarded(), which prepares exiv2 first and turns exceptions into a WriteResult. The small
// formatters produce the date, offset and coordinate forms, and the setters fill exiv2 containers
// that are encoded or saved at the end. Raw tags go in after the ordinary ones, so they can
// replace them.
const char *const cameraNamespace = "http://ns.google.com/photos/1.0/camera/";
const char *const containerNamespace = "http://ns.google.com/photos/1.0/container/";
const char *const itemNamespace = "http://ns.google.com/photos/1.0/container/item/";

// Runs before exiv2 work starts, because a key such as Xmp.GCamera.MicroVideo is rejected while
// its prefix is unregistered. call_once makes repeated calls cheap, and if the setup throws, the
// next call tries again.
void prepareExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::XmpParser::initialize();
        Exiv2::XmpProperties::registerNs(cameraNamespace, "GCamera");
        Exiv2::XmpProperties::registerNs(containerNamespace, "Container");
        Exiv2::XmpProperties::registerNs(itemNamespace, "Item");
    });
}

std::string text(const QString &value)
{
    return value.toStdString();
}

// Writes the clock reading of the value's own time zone, for example 2024:05:01 09:30:00. The form
// has no room for a zone, which is why setDateTaken() stores the offset in a tag of its own.
std::string exifDate(const QDateTime &value)
{
    return text(value.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
}

// The sign is taken off before dividing, since a negative value would otherwise put a minus into
// both fields: -210 becomes 3 hours and 30 minutes and gives "-03:30". Zero gives "+00:00".
std::string offsetText(int minutes)
{
    const int magnitude = std::abs(minutes);
    return text(QString::asprintf("%c%02d:%02d", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60));
}

std::string xmpDate(const QDateTime &value)
{
    const QString local = value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // offsetFromUtc() counts seconds while offsetText() takes minutes: 7200 becomes 120 and then
    // "+02:00".
    return text(local) + offsetText(value.offsetFromUtc() / 60);
}

// Degrees, minutes and seconds as the three unsigned rationals of the EXIF GPS tags.
Exiv2::URationalValue degreesMinutesSeconds(double value)
{
    // The rationals are unsigned, so the sign is dropped here and setGps() keeps it in the
    // hemisphere tags.
    const double magnitude = std::abs(value);
    const auto degrees = static_cast<uint32_t>(magnitude);
    const double minutesFull = (magnitude - degrees) * 60;
    const auto minutes = static_cast<uint32_t>(minutesFull);
    // Seconds are kept to four decimals: 48.8583 gives 48 degrees, 51.498 minutes, thus 51 minutes
    // and 0.498 * 60 = 29.88 seconds, stored as 298800/10000.
    const auto seconds = static_cast<uint32_t>(std::lround((minutesFull - minutes) * 60 * 10000));
    Exiv2::URationalValue result;
    result.value_ = {{degrees, 1}, {minutes, 1}, {seconds, 10000}};
    return result;
}

// XMP's GPSCoordinate form: "DDD,MM.mmmmmmk".
std::string xmpCoordinate(double value, char positive, char negative)
{
    // Unlike EXIF, the hemisphere letter is part of the value: -33.8568 with 'N' and 'S' gives
    // "33,51.408000S".
    const double magnitude = std::abs(value);
    const int degrees = static_cast<int>(magnitude);
    return text(QString::asprintf("%d,%.6f%c", degrees, (magnitude - degrees) * 60, value < 0 ? negative : positive));
}

void setGps(Exiv2::ExifData &exif, const GeoPosition &position)
{
    // Strings are parsed as the tag's own type, here bytes.
    exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
    // A position of exactly zero counts as north and east.
    exif["Exif.GPSInfo.GPSLatitudeRef"] = position.latitude < 0 ? "S" : "N";
    exif["Exif.GPSInfo.GPSLatitude"] = degreesMinutesSeconds(position.latitude);
    exif["Exif.GPSInfo.GPSLongitudeRef"] = position.longitude < 0 ? "W" : "E";
    exif["Exif.GPSInfo.GPSLongitude"] = degreesMinutesSeconds(position.longitude);
    if (position.altitude) {
        // The reference holds the sign and the rational the magnitude in hundredths: -12.5 gives
        // "1" and 1250/100. Without an altitude neither tag is written.
        exif["Exif.GPSInfo.GPSAltitudeRef"] = *position.altitude < 0 ? "1" : "0";
        Exiv2::URationalValue altitude;
        altitude.value_ = {{static_cast<uint32_t>(std::lround(std::abs(*position.altitude) * 100)), 100}};
        exif["Exif.GPSInfo.GPSAltitude"] = altitude;
    }
}

void setXmpGps(Exiv2::XmpData &xmp, const GeoPosition &position)
{
    xmp["Xmp.exif.GPSLatitude"] = xmpCoordinate(position.latitude, 'N', 'S');
    xmp["Xmp.exif.GPSLongitude"] = xmpCoordinate(position.longitude, 'E', 'W');
    if (position.altitude) {
        xmp["Xmp.exif.GPSAltitudeRef"] = *position.altitude < 0 ? "1" : "0";
        // The same hundredths as in setGps(), but as text, since XMP values are strings.
        xmp["Xmp.exif.GPSAltitude"] = text(
            QString::asprintf("%ld/100", std::lround(std::abs(*position.altitude) * 100)));
    }
}

// Empty strings and an orientation of zero or less leave the tag out. Larger orientations are not
// checked against 1-8 and are written as given.
void setCamera(Exiv2::ExifData &exif, const QString &make, const QString &model, int orientation)
{
    if (!make.isEmpty())
        exif["Exif.Image.Make"] = text(make);
    if (!model.isEmpty())
        exif["Exif.Image.Model"] = text(model);
    // The cast selects exiv2's unsigned short value, the type EXIF defines for this tag.
    if (orientation > 0)
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
}

// Date and offset are independent, so a file can carry either one without the other.
void setDateTaken(Exiv2::ExifData &exif, const QDateTime &taken, const std::optional<int> &offsetMinutes)
{
    if (taken.isValid())
        exif["Exif.Photo.DateTimeOriginal"] = exifDate(taken);
    if (offsetMinutes)
        exif["Exif.Photo.OffsetTimeOriginal"] = offsetText(*offsetMinutes);
}

// Later entries win, because indexing by an existing key returns that entry. A key without the
// "Xmp." prefix is taken as EXIF, and one that exiv2 cannot parse throws and ends up as a failure
// in guarded().
void applyRaw(Exiv2::ExifData &exif, Exiv2::XmpData &xmp, const QList<RawTag> &raw)
{
    for (const RawTag &tag : raw) {
        if (tag.key.startsWith(QLatin1String("Xmp.")))
            xmp[text(tag.key)] = text(tag.value);
        else
            exif[text(tag.key)] = text(tag.value);
    }
}

// Describes the clip in both the MicroVideo and the Container form. The offset counts back from
// the end of the file, so it equals the clip's length only while the clip is the last thing in the
// file.
void addMotionPhotoXmp(Exiv2::XmpData &xmp, const MotionPhotoXmp &motion)
{
    const std::string length = std::to_string(motion.clipLength);
    xmp["Xmp.GCamera.MicroVideo"] = "1";
    xmp["Xmp.GCamera.MicroVideoVersion"] = "1";
    xmp["Xmp.GCamera.MicroVideoOffset"] = length;
    xmp["Xmp.GCamera.MicroVideoPresentationTimestampUs"] = "0";
    xmp["Xmp.GCamera.MotionPhoto"] = "1";
    xmp["Xmp.GCamera.MotionPhotoVersion"] = "1";
    xmp["Xmp.GCamera.MotionPhotoPresentationTimestampUs"] = "0";

    // An empty value that carries just the array type makes Directory an ordered list. It is added
    // before its items so that the parent exists when their paths are encoded.
    Exiv2::XmpTextValue sequence;
    sequence.setXmpArrayType(Exiv2::XmpValue::xaSeq);
    xmp.add(Exiv2::XmpKey("Xmp.Container.Directory"), &sequence);
    const struct
    {
        const char *mime;
        const char *semantic;
        std::string length;
    } items[] = {{"image/jpeg", "Primary", "0"}, {"video/mp4", "MotionPhoto", length}};
    // XMP arrays count from 1, so the paths start with Directory[1] for the still picture and
    // Directory[2] for the clip.
    int index = 1;
    for (const auto &item : items) {
        const std::string entry = "Xmp.Container.Directory[" + std::to_string(index++) + "]/Container:Item";
        Exiv2::XmpTextValue structure;
        // The item node has no text of its own; it must be a structure to hold the four fields
        // below.
        structure.setXmpStruct();
        xmp.add(Exiv2::XmpKey(entry), &structure);
        xmp[entry + "/Item:Mime"] = item.mime;
        xmp[entry + "/Item:Semantic"] = item.semantic;
        xmp[entry + "/Item:Length"] = item.length;
        xmp[entry + "/Item:Padding"] = "0";
    }
}

// Runs the work at once on the calling thread, so the callers' lambdas may capture by reference. A
// normal return gives an empty error, which means success.
template <typename Work>
WriteResult guarded(const QString &what, Work &&work)
{
    try {
        prepareExiv2();
        work();
        return {};
    } catch (const Exiv2::AnyError &error) {
        return WriteResult::failure(what + QStringLiteral(": exiv2: ") + QString::fromStdString(error.what()));
    } catch (const std::exception &error) {
        return WriteResult::failure(what + QStringLiteral(": ") + QString::fromStdString(error.what()));
    }
}

} // namespace

WriteResult MetadataTagger::tagJpeg(const QString &path, const JpegTags &tags,
                                    const std::optional<MotionPhotoXmp> &motion)
{
    return guarded(path, [&] {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        // Loads what the file already holds, so tags that are not set below survive the rewrite.
        image->readMetadata();
        Exiv2::ExifData &exif = image->exifData();
        Exiv2::XmpData &xmp = image->xmpData();

        setCamera(exif, tags.make, tags.model, tags.orientation);
        if (!tags.lensModel.isEmpty())
            exif["Exif.Photo.LensModel"] = text(tags.lensModel);
        if (tags.dateTime.isValid())
            exif["Exif.Image.DateTime"] = exifDate(tags.dateTime);
        setDateTaken(exif, tags.dateTimeOriginal, tags.offsetTimeOriginalMinutes);
        if (!tags.subSecTimeOriginal.isEmpty())
            exif["Exif.Photo.SubSecTimeOriginal"] = text(tags.subSecTimeOriginal);
        if (tags.gps)
            setGps(exif, *tags.gps);

        if (tags.rating)
            xmp["Xmp.xmp.Rating"] = std::to_string(*tags.rating);
        if (tags.xmpCreateDate.isValid())
            xmp["Xmp.xmp.CreateDate"] = xmpDate(tags.xmpCreateDate);
        if (tags.xmpGps)
            setXmpGps(xmp, *tags.xmpGps);
        if (!tags.panoramaProjection.isEmpty())
            xmp["Xmp.GPano.ProjectionType"] = text(tags.panoramaProjection);
        // Three states: unset writes no tag, while an explicit false writes "False".
        if (tags.usePanoramaViewer)
            xmp["Xmp.GPano.UsePanoramaViewer"] = *tags.usePanoramaViewer ? "True" : "False";
        if (motion)
            addMotionPhotoXmp(xmp, *motion);
        // Has to follow the motion photo tags, so that a raw Xmp.GCamera.MicroVideoOffset replaces
        // the computed length.
        applyRaw(exif, xmp, tags.raw);

        // The edits so far were in memory; an exception before this call leaves the file as it
        // was.
        image->writeMetadata();
    });
}

// Only the camera, date and position tags go into the block. The caller's array is assigned last,
// so it keeps its old content when encoding throws.
WriteResult MetadataTagger::exifBlock(const HeicTags &tags, QByteArray &block)
{
    return guarded(QStringLiteral("EXIF block"), [&] {
        Exiv2::ExifData exif;
        setCamera(exif, tags.make, tags.model, tags.orientation);
        setDateTaken(exif, tags.dateTimeOriginal, tags.offsetTimeOriginalMinutes);
        if (tags.gps)
            setGps(exif, *tags.gps);
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
        // Copies the bytes, since the blob is gone once the lambda returns.
        block = QByteArray(reinterpret_cast<const char *>(blob.data()), qsizetype(blob.size()));
    });
}

WriteResult MetadataTagger::sidecarPacket(const SidecarTags &tags, QByteArray &packet)
{
    return guarded(QStringLiteral("XMP packet"), [&] {
        // applyRaw() would put any other key into the EXIF data, which the packet does not
        // contain, and the tag would vanish without an error.
        for (const RawTag &tag : tags.raw) {
            if (!tag.key.startsWith(QLatin1String("Xmp.")))
                throw std::invalid_argument("a sidecar holds XMP keys only: " + text(tag.key));
        }
        // Exists to satisfy applyRaw(); the check above keeps it empty.
        Exiv2::ExifData unusedExif;
        Exiv2::XmpData xmp;
        if (tags.rating)
            xmp["Xmp.xmp.Rating"] = std::to_string(*tags.rating);
        if (tags.createDate.isValid())
            xmp["Xmp.xmp.CreateDate"] = xmpDate(tags.createDate);
        if (tags.gps)
            setXmpGps(xmp, *tags.gps);
        applyRaw(unusedExif, xmp, tags.raw);
        std::string out;
        // This encoder reports failure by its return value, so it is turned into an exception for
        // guarded() to handle.
        if (Exiv2::XmpParser::encode(out, xmp, Exiv2::XmpParser::omitPacketWrapper) != 0)
            throw std::runtime_error("the XMP packet could not be encoded");
        packet = QByteArray::fromStdString(out);
    });
}

} // namespace tavrino::media
