// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"
#include "platform/photos/metadata/MediaMetadata.h"

#include <QString>

namespace tavrino {

// One media file as the index keeps it. Clips that belong to a Live Photo are kept with `owner`
// set to the still's identifier and are not assets of their own.
struct IndexRecord
{
    QString id;   // relative path, "/" separators
    QString dir;  // relative directory, empty for the root
    QString name; // file name
    qint64 size = 0;
    qint64 mtimeNs = 0;
    // Size and mtime of an XMP sidecar read with the file, 0 when there is none.
    qint64 sidecarSize = 0;
    qint64 sidecarMtimeNs = 0;
    bool sparse = false;
    MediaMetadata metadata;
    qint64 firstSeenMs = 0;
    QString pairedClip;
    QString owner;
    MediaSubtypes subtypes;
    bool screenshot = false;
    bool selfie = false;

    bool isVisible() const { return owner.isEmpty(); }
    // Whether anything an asset value shows differs (availability aside).
    bool sameContent(const IndexRecord &other) const
    {
        return metadata == other.metadata && pairedClip == other.pairedClip && owner == other.owner
            && subtypes == other.subtypes && screenshot == other.screenshot && selfie == other.selfie;
    }
};

} // namespace tavrino
