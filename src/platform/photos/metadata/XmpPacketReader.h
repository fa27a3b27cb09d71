// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QString>

namespace tavrino {

// The XMP properties the index uses, as text the way exiv2 renders them (an array's items joined
// with ", "), trimmed; empty when absent. Regular namespaces are matched by URI, whatever prefix
// the writer chose; the panorama and motion-photo tags by name alone, since writers disagree on
// their namespaces.
struct XmpFields
{
    QString rating;
    QString dateTimeOriginal;
    QString photoshopDateCreated;
    QString createDate;
    QString gpsLatitude;
    QString gpsLongitude;
    QString projectionType;
    QString usePanoramaViewer;
    QString microVideo;
    QString microVideoOffset;
    // The length of the first container-directory item whose semantic is "MotionPhoto".
    QString motionPhotoItemLength;

    friend bool operator==(const XmpFields &, const XmpFields &) = default;
};

// Reads the index's fields from one XMP packet with a streaming XML reader: no XMP toolkit, no
// global state, so any number of threads read at once. A packet that is not well-formed XML, or
// names a top-level property twice, gives no fields at all, as the XMP toolkit refuses it whole.
class XmpPacketReader
{
public:
    [[nodiscard]] static XmpFields read(QByteArrayView packet);
};

} // namespace tavrino
