// SPDX-License-Identifier: GPL-3.0-or-later
#include "media-writer/TrackMatrix.h"

#include <QFile>
#include <QList>
#include <QtEndian>

#include <array>
#include <optional>

namespace tavrino::media {

namespace {

// Finds the first video track in an MP4 or MOV held in memory and overwrites the matrix in its
// track header. Box headers are parsed and bounds-checked one at a time, and the lookup helpers
// descend through them by type. A box holds offsets into the buffer, not its content, so it stays
// valid only while the buffer keeps its layout; the matrix is replaced by one of equal length. The
// path overload wraps this with reading the file and writing it back.
struct Box
{
    // Offsets count from the start of the buffer; body is the first byte after the header and end
    // is one past the last byte.
    qsizetype start = 0;
    qsizetype body = 0;
    qsizetype end = 0;
    QByteArray type;
};

// Gives nothing when no complete, plausible box starts at the offset, which is also how a walk
// ends at the limit.
std::optional<Box> boxAt(const QByteArray &file, qsizetype offset, qsizetype limit)
{
    if (offset + 8 > limit)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(file.constData()) + offset;
    quint64 size = qFromBigEndian<quint32>(bytes);
    qsizetype header = 8;
    // A 32-bit size of 1 means that the real size follows the type as 64 bits, making the header
    // 16 bytes long. A size of 0 means the box runs to the end of its surroundings.
    if (size == 1) {
        if (offset + 16 > limit)
            return std::nullopt;
        size = qFromBigEndian<quint64>(bytes + 8);
        header = 16;
    } else if (size == 0) {
        size = quint64(limit - offset);
    }
    // A size below the header's would keep children() from advancing properly. Comparing with the
    // remaining room while still unsigned keeps the cast below in range.
    if (size < quint64(header) || size > quint64(limit - offset))
        return std::nullopt;
    return Box{offset, offset + header, offset + qsizetype(size), file.mid(offset + 4, 4)};
}

// Stops quietly at the first unreadable box, so whatever follows it is not listed.
QList<Box> children(const QByteArray &file, const Box &parent)
{
    QList<Box> result;
    qsizetype offset = parent.body;
    while (const auto box = boxAt(file, offset, parent.end)) {
        result.append(*box);
        offset = box->end;
    }
    return result;
}

std::optional<Box> child(const QByteArray &file, const Box &parent, const char *type)
{
    for (const Box &box : children(file, parent)) {
        if (box.type == type)
            return box;
    }
    return std::nullopt;
}

// A track that lacks one of these boxes counts as not video and is skipped, without an error.
bool isVideoTrack(const QByteArray &file, const Box &track)
{
    const auto media = child(file, track, "mdia");
    const auto handler = media ? child(file, *media, "hdlr") : std::nullopt;
    // hdlr: version and flags, pre_defined, then the handler type.
    return handler && handler->body + 12 <= handler->end && file.mid(handler->body + 8, 4) == "vide";
}

// The matrix {a, b, u, c, d, v, x, y, w} in 16.16 (u, v, w in 2.30), mapping a stored point
// (p, q) to (a p + c q + x, b p + d q + y).
std::optional<std::array<qint32, 9>> matrixFor(int degrees, qint32 width, qint32 height)
{
    constexpr qint32 one = 0x10000;
    constexpr qint32 w = 0x40000000;
    // Brings negative and larger angles into 0-359: -90 becomes 270 and 450 becomes 90.
    switch (((degrees % 360) + 360) % 360) {
    case 0:
        return std::array<qint32, 9>{one, 0, 0, 0, one, 0, 0, 0, w};
    case 90:
        // The offset moves the turned picture back to non-negative coordinates: in a 640x480 frame
        // the stored top-left (0, 0) goes to (480, 0), the top right, and (0, 480) goes to (0, 0).
        return std::array<qint32, 9>{0, one, 0, -one, 0, 0, height, 0, w};
    case 180:
        return std::array<qint32, 9>{-one, 0, 0, 0, -one, 0, width, height, w};
    case 270:
        return std::array<qint32, 9>{0, -one, 0, one, 0, 0, 0, width, w};
    default:
        return std::nullopt;
    }
}

} // namespace

WriteResult TrackMatrix::setRotation(QByteArray &file, int clockwiseDegrees)
{
    // A made-up box around the whole buffer lets child() search the top level too.
    Box top{0, 0, file.size(), {}};
    const auto movie = child(file, top, "moov");
    if (!movie)
        return WriteResult::failure(QStringLiteral("no movie box"));
    for (const Box &track : children(file, *movie)) {
        if (track.type != "trak" || !isVideoTrack(file, track))
            continue;
        const auto header = child(file, track, "tkhd");
        if (!header)
            return WriteResult::failure(QStringLiteral("video track without header"));
        // Version 1 has 64-bit times and duration, 12 bytes more in total, so the matrix starts 52
        // bytes into the body instead of 40.
        const int version = static_cast<uchar>(file.at(header->body));
        // version/flags, times, track id, reserved, duration, reserved, layer, group, volume, reserved
        const qsizetype matrixOffset = header->body + 4 + (version == 1 ? 32 : 20) + 16;
        // Room for nine 4-byte matrix values and the width and height behind them.
        if (matrixOffset + 36 + 8 > header->end)
            return WriteResult::failure(QStringLiteral("track header too short"));
        // data() may detach a shared array, so the pointer is taken here, after the lookups; the
        // offsets still hold.
        auto *bytes = reinterpret_cast<uchar *>(file.data());
        // Width and height are 16.16 like the matrix offsets x and y, so they go in without
        // conversion.
        const qint32 width = qFromBigEndian<qint32>(bytes + matrixOffset + 36);
        const qint32 height = qFromBigEndian<qint32>(bytes + matrixOffset + 40);
        const auto matrix = matrixFor(clockwiseDegrees, width, height);
        // Nothing has been written yet, so a rejected angle leaves the buffer's content unchanged.
        if (!matrix)
            return WriteResult::failure(QStringLiteral("rotation must be a multiple of 90 degrees"));
        for (int i = 0; i < 9; ++i)
            qToBigEndian<qint32>((*matrix)[i], bytes + matrixOffset + 4 * i);
        return {};
    }
    return WriteResult::failure(QStringLiteral("no video track"));
}

WriteResult TrackMatrix::setRotation(const QString &path, int clockwiseDegrees)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return WriteResult::failure(path + QStringLiteral(": ") + file.errorString());
    QByteArray content = file.readAll();
    // A failure returns before any write, with the path put in front of the message.
    if (WriteResult result = setRotation(content, clockwiseDegrees); !result)
        return WriteResult::failure(path + QStringLiteral(": ") + result.error);
    // readAll() left the position at the end. The length has not changed, so writing from the
    // start covers the old content exactly and needs no truncation.
    if (!file.seek(0) || file.write(content) != content.size())
        return WriteResult::failure(path + QStringLiteral(": ") + file.errorString());
    return {};
}

} // namespace tavrino::media
