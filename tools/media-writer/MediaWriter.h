// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media-writer/MediaTags.h"
#include "media-writer/WriteResult.h"

#include <QImage>

namespace tavrino::media {

// Real media files for tests, benchmarks and the demo library. Every writer replaces the file at
// `path` (its folder must exist) and reports failures as a WriteResult, never by exception.
// Writers are synchronous and meant for one thread at a time.
// Sizes are the stored pixel sizes; the drawn picture is upright once orientation or rotation
// is applied.

WriteResult writeJpeg(const QString &path, QSize size, const JpegTags &tags = {});
WriteResult writePng(const QString &path, QSize size, const QString &label = {});
// An untagged JPEG with sensor-like noise over the picture: a plain drawing compresses to a tenth
// of a camera photo's size and decodes far faster, so speed figures need this one.
WriteResult writeCameraLikeJpeg(const QString &path, QSize size);
WriteResult writeHeic(const QString &path, QSize size, const HeicTags &tags = {});
// A HEIC of `primary` (stored as it is, untagged) whose thumbnail item is `thumbnailSource` scaled
// to fit a square of `thumbnailSide` pixels: when the two pictures differ, a test can tell which
// one a decoder used.
WriteResult writeHeicWithThumbnail(const QString &path, const QImage &primary, const QImage &thumbnailSource,
                                   int thumbnailSide);
// H.264 in MP4 or MOV (ClipTags::container, else the suffix); the size must be even.
WriteResult writeClip(const QString &path, double seconds, QSize size, const ClipTags &tags = {});
// A JPEG with an MP4 clip appended and the XMP a phone writes for it (GCamera:MicroVideo with
// MicroVideoOffset counted back from the end of the file, GCamera:MotionPhoto and a
// Container:Directory). `tags.raw` can overwrite those tags to make broken ones.
WriteResult writeMotionPhoto(const QString &path, QSize size, const JpegTags &tags = {}, double clipSeconds = 1.5,
                             QSize clipSize = QSize(320, 240));
WriteResult writeSidecarXmp(const QString &path, const SidecarTags &tags);
// Cuts an existing file down to `fraction` (0-1) of its length, as an interrupted copy leaves it.
WriteResult writeTruncated(const QString &path, double fraction);
// Bytes that are no media format at all; the same seed gives the same bytes.
WriteResult writeGarbage(const QString &path, qint64 size = 4096, quint32 seed = 1);

// The picture the writers draw, for tests that compare decoded pixels.
QImage renderPicture(QSize size, const QString &label);
// The same picture with the sensor-like noise of writeCameraLikeJpeg().
QImage renderCameraLikePicture(QSize size, const QString &label);
bool canWriteHeic();
bool canWriteClips();

} // namespace tavrino::media
