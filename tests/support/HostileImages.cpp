// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/HostileImages.h"

#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <zlib.h>

#include <array>

namespace tavrino::test::hostile {

namespace {

// Writes JPEG, PNG and SVG bytes by hand, and plants given bytes as the thumbnail of an existing
// file. The JPEG path joins marker segments through appendSegment(), whose length field counts its
// own two bytes, so a body can hold at most 65533; the coded scan then follows as raw bytes with
// no length. The PNG path deflates rows of zeros as a stream and wraps the result in chunks.
void appendSegment(QByteArray &out, uchar marker, const QByteArray &body)
{
    out.append(char(0xFF)).append(char(marker));
    out.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF));
    out.append(body);
}

// The standard luminance tables of the JPEG standard's annex K.
QByteArray luminanceHuffmanTables()
{
    static constexpr std::array<uchar, 16> dcCounts{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    // The counts add up to 162, the size of acSymbols. A reader uses that sum to know how many
    // symbol bytes follow, so the two arrays must change together.
    static constexpr std::array<uchar, 16> acCounts{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
    static constexpr std::array<uchar, 162> acSymbols{
        0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
        0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72,
        0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37,
        0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
        0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
        0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3,
        0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
        0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
        0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA};
    QByteArray tables;
    // The high half of this byte says DC (0) or AC (1) and the low half gives the table number;
    // both tables travel in one segment.
    tables.append(char(0x00));
    tables.append(reinterpret_cast<const char *>(dcCounts.data()), dcCounts.size());
    for (int symbol = 0; symbol < 12; ++symbol)
        tables.append(char(symbol));
    tables.append(char(0x10));
    tables.append(reinterpret_cast<const char *>(acCounts.data()), acCounts.size());
    tables.append(reinterpret_cast<const char *>(acSymbols.data()), acSymbols.size());
    return tables;
}

} // namespace

QByteArray greyJpeg(QSize size, qint64 blocks)
{
    QByteArray out("\xFF\xD8", 2);
    appendSegment(out, 0xDB, QByteArray(1, '\0') + QByteArray(64, '\x10'));
    QByteArray frame(1, char(8));
    // Height comes before width, each as two bytes with the high one first: 1000 becomes 0x03
    // 0xE8. A side above 65535 does not fit.
    frame.append(char(size.height() >> 8)).append(char(size.height() & 0xFF));
    frame.append(char(size.width() >> 8)).append(char(size.width() & 0xFF));
    frame.append(char(1)).append(char(1)).append(char(0x11)).append(char(0));
    appendSegment(out, 0xC0, frame);
    appendSegment(out, 0xC4, luminanceHuffmanTables());
    appendSegment(out, 0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    // A flat block: DC difference 0 (code 00), then end of block (code 1010). Four blocks fill
    // three bytes, none of them 0xFF; the last byte is padded with ones, as encoders do.
    const qint64 whole = blocks / 4;
    static const QByteArray fourBlocks("\x28\xA2\x8A", 3);
    out.reserve(out.size() + whole * 3 + 8);
    for (qint64 i = 0; i < whole; ++i)
        out.append(fourBlocks);
    // The tail holds the one to three blocks left over. One block is 001010 plus two ones, 0x2B;
    // two blocks are 12 bits plus four ones, 0x28 0xAF.
    static constexpr std::array<const char *, 4> tails{"", "\x2B", "\x28\xAF", "\x28\xA2\xBF"};
    out.append(tails[size_t(blocks % 4)]);
    out.append("\xFF\xD9", 2);
    return out;
}

QByteArray greyJpeg(QSize size)
{
    // Blocks cut by the right or bottom edge count in full: 100x50 needs 13 * 7 = 91.
    return greyJpeg(size, qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8));
}

QByteArray zeroPng(QSize size, int colourType, int bitDepth)
{
    const int channels = colourType == 2 ? 3 : 1;
    // Each row starts with a filter byte, zero for none, and its pixels are packed and rounded up
    // to whole bytes: 10 pixels of 1 bit take 1 + 2 = 3 bytes.
    const QByteArray row(1 + (qint64(size.width()) * channels * bitDepth + 7) / 8, '\0');
    z_stream stream{};
    // Window bits of 15 give the zlib wrapper that PNG requires, and Z_RLE looks only for runs of
    // one byte, which is all this data has.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_RLE);
    QByteArray compressed;
    std::array<char, 1 << 16> buffer{};
    for (int y = 0; y < size.height(); ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = uInt(row.size());
        // Only the last row may finish the stream; finishing earlier would end the image data
        // short of the claimed height.
        const int flush = y + 1 == size.height() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            // A buffer filled to the end may mean that more output is waiting, so the loop repeats
            // until some room is left over.
            compressed.append(buffer.data(), qsizetype(buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    const auto chunk = [](QByteArray &out, const char *type, const QByteArray &data) {
        std::array<char, 4> length{};
        qToBigEndian(quint32(data.size()), length.data());
        out.append(length.data(), 4);
        // The checksum covers the type and the data, while the length written before them counts
        // the data alone: an empty IEND has length 0 but still a checksum over its four letters.
        const QByteArray typed = QByteArray(type, 4) + data;
        out.append(typed);
        std::array<char, 4> crc{};
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))),
                     crc.data());
        out.append(crc.data(), 4);
    };
    // The last three bytes stay zero: the standard compression and filter methods, and no
    // interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(size.width()), header.data());
    qToBigEndian(quint32(size.height()), header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = char(colourType);
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", {});
    return png;
}

QByteArray svg(QSize size, const QString &href)
{
    QByteArray text = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\""
        + QByteArray::number(size.width()) + "\" height=\"" + QByteArray::number(size.height()) + "\">"
        + "<rect width=\"100%\" height=\"100%\" fill=\"#3080c0\"/>";
    if (!href.isEmpty())
        text += "<image xlink:href=\"" + href.toUtf8() + "\" width=\"100%\" height=\"100%\"/>";
    return text + "</svg>";
}

bool plantExifThumbnail(const QString &path, const QByteArray &bytes)
{
    try {
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        // Reading first keeps the tags the file already has, because writeMetadata() writes back
        // the whole set held in memory.
        image->readMetadata();
        Exiv2::ExifThumb thumbnail(image->exifData());
        thumbnail.setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
        image->writeMetadata();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace tavrino::test::hostile
