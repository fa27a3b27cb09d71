// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace tavrino::media {

struct GeoPosition
{
    double latitude = 0;
    double longitude = 0;
    std::optional<double> altitude;
};

// A metadata value written as given, after every typed field, so that tests can produce what
// broken cameras and editors write (a year-0 date, a rational with a zero denominator).
// Keys are exiv2 keys ("Exif.Photo.DateTimeOriginal", "Xmp.xmp.Rating"); the value is parsed
// by exiv2 as the tag's own type ("1/0 0/1 0/1" for a GPS rational triple).
struct RawTag
{
    QString key;
    QString value;
};

// Camera metadata of a still image. Unset fields are not written at all. Dates are written as
// the wall-clock reading of the QDateTime as given (EXIF dates carry no zone); the offset tags
// are written only when an offset is set. A wall-clock time that the local zone skips must be
// given in Qt::UTC, since a local QDateTime moves it out of the gap.
struct JpegTags
{
    QDateTime dateTimeOriginal;
    QString subSecTimeOriginal;
    std::optional<int> offsetTimeOriginalMinutes;
    QDateTime dateTime;
    std::optional<GeoPosition> gps;
    // EXIF orientation 1-8; 0 writes none. The pixels are stored so that applying the orientation
    // shows the picture upright, as a camera held sideways stores them.
    int orientation = 0;
    QString make;
    QString model;
    QString lensModel;
    std::optional<int> rating;
    // XMP xmp:CreateDate, written with the QDateTime's offset from UTC.
    QDateTime xmpCreateDate;
    std::optional<GeoPosition> xmpGps;
    // GPano:ProjectionType ("equirectangular") and GPano:UsePanoramaViewer.
    QString panoramaProjection;
    std::optional<bool> usePanoramaViewer;
    QList<RawTag> raw;
    // Text drawn into the picture; the file name when empty.
    QString label;
};

struct HeicTags
{
    QDateTime dateTimeOriginal;
    std::optional<int> offsetTimeOriginalMinutes;
    // Written both as the EXIF tag and as the HEIF irot/imir transform; a reader applies the
    // transform and must not turn the picture a second time for the tag.
    int orientation = 0;
    std::optional<GeoPosition> gps;
    QString make;
    QString model;
    QString label;
};

struct ClipTags
{
    // Clockwise degrees (0, 90, 180, 270) a player turns the stored frames to show them upright,
    // written as the track matrix; the frames are stored turned the other way, as a phone held
    // upright records them.
    int rotation = 0;
    // The container's creation_time, stored in UTC.
    QDateTime creationTime;
    // com.apple.quicktime.creationdate, written with the QDateTime's offset from UTC.
    QDateTime quickTimeCreationDate;
    // ISO 6709 location ("+52.5200+013.4050+34.0/"): the ©xyz atom in MOV, loci in MP4 (both
    // libavformat's "location"), or com.apple.quicktime.location.ISO6709 beside a QuickTime
    // creation date.
    std::optional<GeoPosition> location;
    bool withAudio = false;
    QString label;
    // "mp4" or "mov"; taken from the file's suffix when empty, so a clip can carry any name.
    QString container;
};

struct SidecarTags
{
    std::optional<int> rating;
    QDateTime createDate;
    std::optional<GeoPosition> gps;
    QList<RawTag> raw;
};

} // namespace tavrino::media
