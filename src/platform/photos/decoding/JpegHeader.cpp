// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/JpegHeader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavrino {

namespace {

constexpr unsigned char startOfScan = 0xDA;
constexpr unsigned char endOfImage = 0xD9;
constexpr unsigned char app1 = 0xE1;
constexpr unsigned char app2 = 0xE2;
constexpr qint64 windowSize = 64 * 1024;
constexpr qint64 headLength = 34;
constexpr char exifSignature[] = "Exif\0";
constexpr char xmpSignature[] = "http://ns.adobe.com/xap/1.0/";
constexpr char iccSignature[] = "ICC_PROFILE";

// A window onto the file, moved forward as the segments are walked, so a header takes one or
// two reads however many segments it has.
class Reader
{
public:
    Reader(int fd, qint64 fileSize) : m_fd(fd), m_fileSize(fileSize) {}

    qint64 fileSize() const { return m_fileSize; }
    qint64 bytesRead() const { return m_bytesRead; }

    // `length` bytes from `offset`, or null when the file ends before them.
    const unsigned char *bytes(qint64 offset, qint64 length)
    {
        if (offset < 0 || length < 0 || offset + length > m_fileSize)
            return nullptr;
        if (offset < m_start || offset + length > m_start + m_window.size()) {
            m_start = offset;
            m_window.resize(qsizetype(std::min(std::max(length, windowSize), m_fileSize - offset)));
            qint64 done = 0;
            while (done < m_window.size()) {
                const ssize_t count = pread(m_fd, m_window.data() + done, size_t(m_window.size() - done),
                                            off_t(offset + done));
                if (count < 0 && errno == EINTR)
                    continue;
                if (count <= 0) {
                    m_window.clear();
                    return nullptr;
                }
                done += count;
                m_bytesRead += count;
            }
        }
        return reinterpret_cast<const unsigned char *>(m_window.constData() + (offset - m_start));
    }

    int byteAt(qint64 offset)
    {
        const unsigned char *byte = bytes(offset, 1);
        return byte ? *byte : -1;
    }

private:
    int m_fd;
    qint64 m_fileSize;
    qint64 m_start = 0;
    QByteArray m_window;
    qint64 m_bytesRead = 0;
};

int bigEndian16(const unsigned char *bytes)
{
    return (bytes[0] << 8) | bytes[1];
}

quint32 bigEndian32(const unsigned char *bytes)
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3];
}

bool startsWith(const unsigned char *bytes, const char *signature, size_t length)
{
    return std::memcmp(bytes, signature, length) == 0;
}

// Markers that carry a length, as exiv2 counts them; any other marker ahead of the image data
// is unusual enough to leave to exiv2.
bool hasLength(int marker)
{
    return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xDB || marker == 0xDD
        || marker == 0xFE;
}

bool isStartOfFrame(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4;
}

// Skips padding up to the next 0xFF and any fill bytes after it; -1 at the end of the file.
int nextMarker(Reader &reader, qint64 &position)
{
    int byte = 0;
    while ((byte = reader.byteAt(position)) != 0xFF) {
        if (byte < 0)
            return -1;
        ++position;
    }
    while ((byte = reader.byteAt(++position)) == 0xFF) {
    }
    if (byte < 0)
        return -1;
    ++position;
    return byte;
}

QByteArray copied(const unsigned char *bytes, qint64 length)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length));
}

} // namespace

std::optional<JpegHeader::Segments> JpegHeader::read(int fd)
{
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0)
        return std::nullopt;
    Reader reader(fd, qint64(info.st_size));
    const unsigned char *start = reader.bytes(0, 2);
    if (!start || start[0] != 0xFF || start[1] != 0xD8)
        return std::nullopt;
    Segments segments;
    bool exifFound = false;
    bool xmpFound = false;
    qint64 iccLength = 0;
    quint32 iccDeclared = 0;
    qint64 position = 2;
    int marker = nextMarker(reader, position);
    if (marker < 0)
        return std::nullopt;
    while (marker >= 0 && marker != startOfScan && marker != endOfImage) {
        if (!hasLength(marker))
            return std::nullopt;
        const unsigned char *field = reader.bytes(position, 2);
        if (!field)
            return std::nullopt;
        const qint64 size = bigEndian16(field);
        const qint64 payload = position + 2;
        const qint64 end = position + size;
        if (size < 2 || end > reader.fileSize())
            return std::nullopt;
        // exiv2 names a segment by the 34 bytes after its length, whatever its size, zero
        // filled at the end of the file.
        unsigned char head[headLength] = {};
        const qint64 available = std::min(headLength, reader.fileSize() - payload);
        if (const unsigned char *bytes = reader.bytes(payload, available))
            std::memcpy(head, bytes, size_t(available));
        // The bytes after a signature of `length` bytes; none when the segment is too short for it.
        const auto afterSignature = [&](qint64 length) -> std::optional<QByteArray> {
            const qint64 count = size - 2 - length;
            const unsigned char *bytes = count >= 0 ? reader.bytes(payload + length, count) : nullptr;
            return bytes ? std::optional(copied(bytes, count)) : std::nullopt;
        };
        if (!exifFound && marker == app1 && startsWith(head, exifSignature, 6)) {
            std::optional<QByteArray> exif = afterSignature(6);
            if (!exif)
                return std::nullopt;
            segments.exif = std::move(*exif);
            exifFound = true;
        } else if (!xmpFound && marker == app1 && startsWith(head, xmpSignature, 29)) {
            std::optional<QByteArray> packet = afterSignature(29);
            if (!packet)
                return std::nullopt;
            segments.xmpPacket = std::move(*packet);
            xmpFound = true;
        } else if (marker == app2 && startsWith(head, iccSignature, 11)) {
            // exiv2 refuses the whole file's metadata over a profile whose size is off; it
            // decides those files itself.
            if (size < 20)
                return std::nullopt;
            const int chunk = head[12];
            const int chunks = head[13];
            const quint32 declared = bigEndian32(head + 14);
            if (iccLength == 0)
                iccDeclared = declared;
            iccLength += size - 16;
            if (chunk == 1 && chunks == 1) {
                if (declared > quint32(size - 16))
                    return std::nullopt;
                iccLength = declared;
            }
            if (chunk == chunks && (iccLength < 8 || iccDeclared != quint32(iccLength)))
                return std::nullopt;
        } else if (segments.height == 0 && isStartOfFrame(marker)) {
            if (size < 8)
                return std::nullopt;
            segments.height = bigEndian16(head + 1);
            segments.width = bigEndian16(head + 3);
        }
        position = end;
        marker = nextMarker(reader, position);
    }
    segments.bytesRead = reader.bytesRead();
    return segments;
}

} // namespace tavrino
