// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/DecodeThreadBudget.h"
#include "platform/photos/decoding/JpegDcDecoder.h"
#include "platform/photos/decoding/JpegDcEntropy.h"
#include "support/JpegFixtures.h"
#include "support/TestEnvironment.h"

#include <QColorSpace>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include <jpeglib.h>

using namespace tavrino;
using namespace tavrino::test::jpeg;

namespace {

// libjpeg's output: RGB (grey for grey files), or the YCbCr it converts from, one byte each.
enum class Output { Rgb, YCbCr };

// Decodes through libjpeg's C interface, whose errors come back by longjmp. `*warnings` is written
// only on success, while `*image` may already hold a partly filled picture when this returns
// false, so callers go by the return value.
bool decompressInto(const QByteArray &data, Output output, QImage *image, long *warnings)
{
    jpeg_decompress_struct info{};
    ErrorExit error{};
    // The error handler has to be in place before jpeg_create_decompress, because that call can
    // itself report an error; it keeps the handler pointer when it clears the rest of the struct.
    installErrorExit(reinterpret_cast<jpeg_common_struct *>(&info), &error);
    // setjmp returns 0 the first time and non-zero when the error handler jumps back here from
    // inside any libjpeg call below. Destroying `info` is valid even if creation failed, since it
    // starts zeroed and libjpeg skips a null memory manager.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // The output settings go between reading the header, which fills in defaults for them, and
    // jpeg_start_decompress, which fixes the output size. At 1/8 each 8x8 block of a
    // full-resolution component becomes one pixel.
    info.scale_num = 1;
    info.scale_denom = 8;
    // Subsampled chroma is repeated over the pixels it covers rather than blended with its
    // neighbours, so a pixel depends on its own chroma sample alone.
    info.do_fancy_upsampling = FALSE;
    // A file with one component stays grey whichever output was asked for; `output` matters only
    // for colour files.
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : output == Output::Rgb ? JCS_RGB : JCS_YCbCr;
    jpeg_start_decompress(&info);
    *image = QImage(int(info.output_width), int(info.output_height),
                    info.num_components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    // jpeg_read_scanlines advances output_scanline itself, which is what ends the loop. The row
    // pointer is fetched afresh each time because QImage pads its lines to 32 bits, so rows of
    // three-byte pixels need not follow each other directly.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    *warnings = error.manager.num_warnings;
    jpeg_destroy_decompress(&info);
    return true;
}

// libjpeg's own decode at scale 1/8, as Format_Grayscale8 or Format_RGB888; null on an error,
// and null too on a warning (corrupt data it patched over) unless that is accepted.
enum class Warnings { Refused, Accepted };

QImage libjpegEighth(const QByteArray &data, Warnings handling = Warnings::Accepted)
{
    QImage image;
    long warnings = 0;
    // `warnings` is looked at only after a successful decode, when it has been filled in. With
    // Refused a single warning is enough to discard the picture.
    if (!decompressInto(data, Output::Rgb, &image, &warnings) || (warnings && handling == Warnings::Refused))
        return {};
    return image;
}

// libjpeg's 1/8 decode in YCbCr, as Format_RGB888 holding Y, Cb, Cr; null on an error.
QImage libjpegEighthYCbCr(const QByteArray &data)
{
    QImage image;
    long warnings = 0;
    // The return value decides, not the image: after an error `image` can be non-null with only
    // its first rows filled.
    return decompressInto(data, Output::YCbCr, &image, &warnings) ? image : QImage();
}

// Walks the size of `a`, so `b` must be at least as large; the caller compares the sizes first.
// Alpha is not compared, and grey images work too because pixel() returns them as equal red, green
// and blue.
int largestChannelDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// How far `ours` lies from libjpeg's 1/8 decode with every 2x2 group of chroma samples replaced by
// their mean, in RGB by the JFIF formulas: the largest difference of a channel. Groups cut off by
// the picture's edge and groups with a sample clipped at 0 or 255 are left out.
double distanceFromAveragedChroma(const QImage &ours, const QImage &ycbcr)
{
    double largest = 0;
    // Only complete 2x2 groups are visited. A 151x101 picture, from a stored 1203x805, has its
    // column 150 and row 100 left out.
    for (int top = 0; top + 1 < ycbcr.height(); top += 2) {
        for (int left = 0; left + 1 < ycbcr.width(); left += 2) {
            double cb = 0;
            double cr = 0;
            bool clipped = false;
            for (int i = 0; i < 4; ++i) {
                // `i` goes through the group as top left, top right, bottom left, bottom right: i
                // % 2 is the column and i / 2 the row, at three bytes a pixel.
                const uchar *sample = ycbcr.constScanLine(top + i / 2) + 3 * (left + i % 2);
                clipped = clipped || sample[1] == 0 || sample[1] == 255 || sample[2] == 0 || sample[2] == 255;
                // Each step adds a quarter of (sample - 128), so after four steps `cb` is the
                // group's mean with the JFIF offset of 128 removed. Samples 120, 124, 128 and 132
                // add -2, -1, 0 and 1, giving -2 for a mean of 126.
                cb += sample[1] / 4.0 - 32;
                cr += sample[2] / 4.0 - 32;
            }
            // A sample at the end of the range may have been cut there, and then the mean of the
            // four is no longer the mean of the block they came from.
            if (clipped)
                continue;
            for (int i = 0; i < 4; ++i) {
                const int x = left + i % 2;
                const int y = top + i / 2;
                // Luma is taken per pixel, as only the chroma is averaged over the group.
                const double luma = ycbcr.constScanLine(y)[3 * x];
                // The formulas can leave the byte range where a stored channel cannot: luma 250
                // with `cr` 20 gives a red of 278.04, which has to be compared as 255.
                const auto channel = [](double value) { return std::clamp(value, 0.0, 255.0); };
                const QRgb pixel = ours.pixel(x, y);
                largest = std::max({largest, std::abs(qRed(pixel) - channel(luma + 1.402 * cr)),
                                    std::abs(qGreen(pixel) - channel(luma - 0.344136 * cb - 0.714136 * cr)),
                                    std::abs(qBlue(pixel) - channel(luma + 1.772 * cb))});
            }
        }
    }
    return largest;
}

// Where two images first differ, for a readable failure.
QString firstMismatch(const QImage &a, const QImage &b)
{
    // A differing size or format is reported by itself, since the pixel loop below needs both
    // images to cover the same coordinates.
    if (a.size() != b.size() || a.format() != b.format())
        return QString::asprintf("%dx%d format %d != %dx%d format %d", a.width(), a.height(), int(a.format()),
                                 b.width(), b.height(), int(b.format()));
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QString::asprintf("first difference at %d,%d: %08x != %08x", x, y, a.pixel(x, y), b.pixel(x, y));
        }
    }
    // An empty string means that no difference was found.
    return {};
}

// `offset` is the position of the 0xFF directly before the marker code, and `length` counts those
// two bytes as well, so offset + length is where the next segment begins.
struct Segment
{
    uchar marker = 0;
    qsizetype offset = 0;
    qsizetype length = 0;
};

// The marker segments up to and including the first SOS, read by their lengths; empty when the
// headers do not parse.
QList<Segment> segments(const QByteArray &data)
{
    QList<Segment> result;
    const auto byte = [&](qsizetype i) { return uchar(data.at(i)); };
    // A JPEG starts with the two bytes FF D8. That marker has no length field, so the walk over
    // segments begins after it, at byte 2.
    if (data.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return {};
    qsizetype at = 2;
    while (at + 4 <= data.size()) {
        if (byte(at) != 0xFF)
            return {};
        // Any number of extra 0xFF bytes may stand before a marker code. Moving to the last of
        // them keeps the offsets used by the callers right, as they count from the 0xFF next to
        // the code.
        while (at + 1 < data.size() && byte(at + 1) == 0xFF)
            ++at;
        // Skipping fill bytes may have used up the room the loop condition checked for: the marker
        // and its length field take four bytes.
        if (at + 4 > data.size())
            return {};
        const uchar marker = byte(at + 1);
        // The stored length counts its own two bytes but not the marker's, hence the 2. A restart
        // interval segment storing 00 04 is 6 bytes long in all. The sum is at least 2, so the
        // loop always moves forward.
        const qsizetype length = 2 + (byte(at + 2) << 8 | byte(at + 3));
        if (at + length > data.size())
            return {};
        result.append({marker, at, length});
        at += length;
        // After the SOS header comes entropy-coded data, which has no lengths to follow, so the
        // walk has to stop here.
        if (marker == 0xDA)
            return result;
    }
    // The data ended exactly after a segment or too soon for another one, without an SOS; this
    // counts as headers that do not parse.
    return {};
}

// Searches the headers up to the first SOS only. Tables or scans that come later, as in a
// progressive file, are not found, and headers that do not parse give nullopt for every marker.
std::optional<Segment> firstSegment(const QByteArray &data, uchar marker)
{
    for (const Segment &segment : segments(data)) {
        if (segment.marker == marker)
            return segment;
    }
    return std::nullopt;
}

// A non-empty list always ends with the SOS segment, so its end is the first entropy-coded byte.
// The result is -1 when the headers do not parse.
qsizetype entropyStart(const QByteArray &data)
{
    const QList<Segment> found = segments(data);
    return found.isEmpty() ? -1 : found.last().offset + found.last().length;
}

// Whether libjpeg, too, takes every component from its DC alone at scale 1/8: it uses a 2x2
// transform instead for a component subsampled in both directions.
bool libjpegUsesDcOnly(const QByteArray &data)
{
    // Only baseline frames (0xC0) qualify. For any other frame type, progressive included, the
    // answer is false, and the damage test then skips its pixel comparison with libjpeg.
    const std::optional<Segment> frame = firstSegment(data, 0xC0);
    if (!frame || frame->length < 10)
        return false;
    // Counted from the marker, a frame header has its precision at byte 4, height at 5, width at 7
    // and number of components at 9, followed by three bytes per component: id, sampling factors,
    // quantisation table.
    const qsizetype count = uchar(data.at(frame->offset + 9));
    if (frame->length < 10 + 3 * count)
        return false;
    QList<QPair<int, int>> factors;
    int maxH = 1;
    int maxV = 1;
    for (qsizetype i = 0; i < count; ++i) {
        const uchar sampling = uchar(data.at(frame->offset + 11 + 3 * i));
        // The high four bits are the horizontal factor and the low four the vertical one. Damaged
        // headers can hold 0 here, which is raised to 1 because the factors become divisors below.
        factors.append({std::max(1, sampling >> 4), std::max(1, sampling & 15)});
        maxH = std::max(maxH, factors.last().first);
        maxV = std::max(maxV, factors.last().second);
    }
    // For 4:2:0 the largest factors are 2x2 and chroma has 1x1: 2 % 2 is 0 both ways, so the
    // answer is false. For 4:2:2 the vertical test is 1 % 2 = 1, so no component gets the 2x2
    // transform and the answer is true.
    return std::none_of(factors.begin(), factors.end(), [&](const QPair<int, int> &f) {
        return maxH % (2 * f.first) == 0 && maxV % (2 * f.second) == 0;
    });
}

// Accepts every frame type, as damage can change the marker. 0xC4, 0xC8 and 0xCC lie in the same
// range but are no frame headers. Height is stored before width, so the two words are swapped for
// QSize.
std::optional<QSize> storedSize(const QByteArray &data)
{
    for (const Segment &segment : segments(data)) {
        if (segment.marker >= 0xC0 && segment.marker <= 0xCF && segment.marker != 0xC4 && segment.marker != 0xC8
            && segment.marker != 0xCC && segment.length >= 9) {
            const auto word = [&](qsizetype i) { return uchar(data.at(i)) << 8 | uchar(data.at(i + 1)); };
            return QSize(word(segment.offset + 7), word(segment.offset + 5));
        }
    }
    return std::nullopt;
}

// JPEG stores words with the high byte first. `data` is taken by value, so the caller's array
// stays as it was and calls can be nested to change several fields.
QByteArray withWord(QByteArray data, qsizetype at, int value)
{
    data[at] = char(value >> 8);
    data[at + 1] = char(value & 0xFF);
    return data;
}

QByteArray withByte(QByteArray data, qsizetype at, int value)
{
    data[at] = char(value);
    return data;
}

// Hits positions in [from, to), which must not be empty. The XOR value is 1 to 255, never 0, so
// each hit changes its byte, though several hits may land on the same one. The fixed seed makes
// every run damage the same bytes.
QByteArray flipped(QByteArray data, qsizetype from, qsizetype to, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int i = 0; i < count; ++i)
        data[random.bounded(int(from), int(to))] ^= char(random.bounded(1, 256));
    return data;
}

// The insertion point lies in [from, to), so at least the byte at to - 1 stays behind the inserted
// ones.
QByteArray inserted(QByteArray data, qsizetype from, qsizetype to, const QByteArray &bytes, quint32 seed)
{
    QRandomGenerator random(seed);
    data.insert(random.bounded(int(from), int(to)), bytes);
    return data;
}

// A Huffman table with more codes of one and two bits than those lengths can hold.
// `shortCodes` one-bit codes (only one is allowed; every code when there are fewer), the rest two
// bits long.
QByteArray overfullHuffmanTable(QByteArray data, int shortCodes = 2)
{
    // A Huffman segment has its marker, length and table id in the first five bytes, then sixteen
    // counts, one for each code length from 1 to 16 bits. The data must contain such a segment.
    const qsizetype counts = firstSegment(data, 0xC4)->offset + 5;
    int total = 0;
    for (int i = 0; i < 16; ++i)
        total += uchar(data.at(counts + i));
    for (int i = 0; i < 16; ++i)
        data[counts + i] = 0;
    // The total stays what it was, so the segment still holds exactly as many symbols as it
    // promises and only the code lengths are impossible. With 12 symbols the default gives 2 and
    // 10, and 256 gives 12 and 0.
    shortCodes = std::min(shortCodes, total);
    data[counts] = char(shortCodes);
    data[counts + 1] = char(total - shortCodes);
    return data;
}

// Code counts that promise more symbols than the segment holds.
QByteArray huffmanCountsPastSegment(QByteArray data)
{
    // Only the count of 16-bit codes is raised. The segment's length and its symbols stay as they
    // are, so the counts no longer agree with them.
    const qsizetype counts = firstSegment(data, 0xC4)->offset + 5;
    data[counts + 15] = char(200);
    return data;
}

QByteArray withRestartInterval(const QByteArray &data, int interval)
{
    // An existing restart segment is overwritten in place. Otherwise a six-byte one is put in
    // front of the SOS, which moves everything from there on by six bytes. The entropy data is not
    // touched, so its restart markers need not fit the new interval.
    if (const std::optional<Segment> restart = firstSegment(data, 0xDD))
        return withWord(data, restart->offset + 4, interval);
    QByteArray segment("\xFF\xDD\x00\x04", 4);
    segment.append(char(interval >> 8)).append(char(interval & 0xFF));
    QByteArray result = data;
    return result.insert(firstSegment(data, 0xDA)->offset, segment);
}

// A grey frame of about a million blocks whose every DC difference is +2047, so the running DC
// value passes the range of an int; libjpeg sums in 64 bits and keeps the low bits.
QByteArray endlesslyRisingDc()
{
    Fixture fixture;
    fixture.size = {8, 8};
    fixture.layout = Layout::Grey;
    const QByteArray small = compress(fixture);
    // This gives 1024 x 1025 = 1,049,600 blocks. Times 2047 that is 2,148,531,200, just above the
    // largest 32-bit int, 2,147,483,647.
    const QSize claimed(8192, 8200);
    // The real headers of an 8x8 picture are kept and only the two size words are overwritten, so
    // the tables and the scan header still fit the data that follows.
    const qsizetype frame = firstSegment(small, 0xC0)->offset;
    QByteArray data = withWord(withWord(small.left(entropyStart(small)), frame + 5, claimed.height()), frame + 7,
                               claimed.width());
    // The standard tables' codes for difference class 11, the value 2047 and end of block,
    // 24 bits in all, with the 0xFF byte stuffed.
    const QByteArray block("\xFF\x00\x7F\xFA", 4);
    const qsizetype blocks = qsizetype(claimed.width() / 8) * (claimed.height() / 8);
    data.reserve(data.size() + blocks * block.size() + 2);
    // Without the stuffed zero a block is three whole bytes, so every block starts on a byte
    // boundary and repeating the bytes repeats the block.
    for (qsizetype i = 0; i < blocks; ++i)
        data += block;
    return data + QByteArray("\xFF\xD9", 2);
}

} // namespace

// Lets QTest store a Fixture in a data table and QFETCH take it out again. The macro specialises a
// Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Fixture)

class JpegDcDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs the slots by name: the one ending in _data fills a table, and the test of the
    // same name then runs once for each row.
    void matchesLibjpegAtOneEighth_data();
    void matchesLibjpegAtOneEighth();
    void differsFromLibjpegOnlyInChromaHalvedBothWays_data();
    void differsFromLibjpegOnlyInChromaHalvedBothWays();
    void threadCountNeverChangesTheResult_data();
    void threadCountNeverChangesTheResult();
    void declinesWhatItDoesNotHandle_data();
    void declinesWhatItDoesNotHandle();
    void carriesTheEmbeddedColourSpace_data();
    void carriesTheEmbeddedColourSpace();
    void damagedDataGivesNullOrAConsistentImage_data();
    void damagedDataGivesNullOrAConsistentImage();
    void concurrentCallsGiveTheSameResult_data();
    void concurrentCallsGiveTheSameResult();
    void aDecodeWithoutSpareThreadsRunsAlone_data();
    void aDecodeWithoutSpareThreadsRunsAlone();
    void unstuffingInPiecesMatchesUnstuffingAlone_data();
    void unstuffingInPiecesMatchesUnstuffingAlone();
};

namespace {

// `luma` holds the luma component's sampling factors, horizontal then vertical, and `name` goes
// into the row labels.
struct Sampling
{
    const char *name;
    Layout layout;
    QSize luma;
};

const Sampling samplings[] = {
    {"grey", Layout::Grey, {1, 1}},   {"4:4:4", Layout::YCbCr, {1, 1}}, {"4:2:2", Layout::YCbCr, {2, 1}},
    {"4:2:0", Layout::YCbCr, {2, 2}}, {"4:4:0", Layout::YCbCr, {1, 2}},
};

// The QVERIFY and QCOMPARE macros return from this helper only, not from the test that called it.
// A test that goes on afterwards has to ask QTest::currentTestFailed().
void verifyMatchesLibjpeg(const QImage &ours, const QByteArray &data, QSize stored)
{
    const QImage reference = libjpegEighth(data);
    QVERIFY(!reference.isNull());
    QVERIFY2(!ours.isNull(), "declined a file it handles");
    QCOMPARE(ours.size(), JpegDcDecoder::eighthSize(stored));
    // libjpeg rounds up, so a partial block still gives a pixel: 257x129 becomes 33x17.
    QCOMPARE(ours.size(), reference.size());
    const bool grey = reference.format() == QImage::Format_Grayscale8;
    QCOMPARE(ours.format(), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    // The reference is Format_RGB888 for colour and the decoder's image Format_RGB32. They are
    // brought to one format because images of different formats never compare equal.
    const QImage expected = reference.convertToFormat(ours.format());
    QVERIFY2(ours == expected, qPrintable(firstMismatch(ours, expected)));
}

// A complete JPEG with its own start, headers and end, so that it can mislead a reader that takes
// markers from the wrong place. It serves as an embedded thumbnail and as a trailing picture.
QByteArray smallPicture()
{
    Fixture picture;
    picture.size = {40, 30};
    picture.lumaSampling = {2, 2};
    picture.seed = 99;
    return compress(picture);
}

QByteArray exifWithThumbnail()
{
    // Enough of a TIFF header that the embedded picture sits where a camera would put it.
    return QByteArray("Exif\0\0MM\0\x2A\0\0\0\x08", 14) + smallPicture();
}

} // namespace

void JpegDcDecoderTest::matchesLibjpegAtOneEighth_data()
{
    QTest::addColumn<Fixture>("fixture");
    // Most of these sizes leave blocks or MCUs partly filled. With 2x2 luma sampling an MCU is
    // 16x16 pixels, so 17x33 takes 2 by 3 MCUs, with one pixel of picture in the last column and
    // one in the last row.
    const QSize sizes[] = {{1, 1}, {7, 9}, {8, 8}, {17, 33}, {33, 17}, {257, 129}, {1200, 800}};
    quint32 seed = 1;
    for (const QSize size : sizes) {
        for (const Sampling &sampling : samplings) {
            for (const bool optimise : {false, true}) {
                for (const int restart : {0, 1, 7}) {
                    Fixture fixture;
                    fixture.size = size;
                    fixture.layout = sampling.layout;
                    fixture.lumaSampling = sampling.luma;
                    fixture.optimise = optimise;
                    fixture.restartMcus = restart;
                    // Each row gets a seed of its own, and the progressive rows further down go on
                    // counting from here.
                    fixture.seed = seed++;
                    QTest::addRow("%dx%d %s %s restart %d", size.width(), size.height(), sampling.name,
                                  optimise ? "optimised" : "standard", restart)
                        << fixture;
                }
            }
        }
    }

    // One fixture is changed step by step from here on, so a row keeps every setting that was not
    // reset before it. Inserting or reordering rows changes what the later ones test.
    Fixture fixture;
    fixture.size = {1200, 800};
    fixture.lumaSampling = {2, 2};
    fixture.restartRows = 1;
    QTest::newRow("restart every MCU row") << fixture;
    fixture.restartRows = 0;
    fixture.content = Content::Extreme;
    fixture.quality = 100;
    QTest::newRow("largest DC steps") << fixture;
    fixture.content = Content::Blocks;
    fixture.quality = 3;
    QTest::newRow("coarsest quantisation") << fixture;
    fixture.quality = 85;
    fixture.size = {257, 129};
    // At 257x129 with 2x2 sampling there are 17 x 9 = 153 MCUs, so an interval of 5000 is
    // announced but no restart marker ever comes due.
    fixture.restartMcus = 5000;
    QTest::newRow("restart interval longer than the image") << fixture;
    fixture.restartMcus = 0;
    fixture.size = {1200, 800};
    // Both segments carry bytes that look like start of image, frame and scan markers. They are
    // skipped only by a reader that follows segment lengths instead of searching for 0xFF.
    fixture.markers = {{JPEG_APP0 + 1, exifWithThumbnail()}, {JPEG_COM, QByteArray("\xFF\xD8\xFF\xC0\xFF\xDA", 6)}};
    QTest::newRow("camera thumbnail and marker bytes in a comment") << fixture;
    fixture.markers.clear();
    // Cameras append further pictures (a preview, a depth map) after the end of the main one.
    fixture.trailer = smallPicture();
    QTest::newRow("a second picture after the end") << fixture;
    fixture.trailer.clear();
    fixture.lumaSampling = {4, 1};
    QTest::newRow("4:1:1") << fixture;
    fixture.layout = Layout::Grey;
    // In a scan of a single component the blocks come one by one in row order, whatever the
    // sampling factors say. At 251x133 that is 32 x 17 blocks, where groups of 2x2 would need an
    // even number of rows.
    fixture.lumaSampling = {2, 2};
    fixture.size = {251, 133};
    QTest::newRow("grey stored with 2x2 sampling") << fixture;

    // Progressive files: only their DC scans are read.
    for (const QSize size : {QSize(17, 33), QSize(257, 129), QSize(1200, 800)}) {
        for (const Sampling &sampling : samplings) {
            for (const int restart : {0, 7}) {
                for (const bool separate : {false, true}) {
                    Fixture progressive;
                    progressive.size = size;
                    progressive.layout = sampling.layout;
                    progressive.lumaSampling = sampling.luma;
                    progressive.restartMcus = restart;
                    // Each row sets exactly one of the two flags, either `progressive` or
                    // `separateDcScans`.
                    progressive.progressive = !separate;
                    progressive.separateDcScans = separate;
                    progressive.seed = seed++;
                    QTest::addRow("progressive %dx%d %s restart %d%s", size.width(), size.height(), sampling.name,
                                  restart, separate ? ", DC scan per component" : "")
                        << progressive;
                }
            }
        }
    }
}

void JpegDcDecoderTest::matchesLibjpegAtOneEighth()
{
    QFETCH(Fixture, fixture);
    const QByteArray data = compress(fixture);
    QVERIFY(!data.isEmpty());
    verifyMatchesLibjpeg(JpegDcDecoder::decode(data), data, fixture.size);
}

void JpegDcDecoderTest::differsFromLibjpegOnlyInChromaHalvedBothWays_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<bool>("identical");
    const QSize sizes[] = {{17, 33}, {33, 17}, {257, 129}, {1203, 805}};
    // The shared table is copied so that 4:1:1 can be added for this test. It quarters the chroma
    // across but keeps it whole down, so it belongs to the identical cases.
    QList<Sampling> layouts(std::begin(samplings), std::end(samplings));
    layouts.append({"4:1:1", Layout::YCbCr, {4, 1}});
    quint32 seed = 500;
    for (const QSize size : sizes) {
        for (const Sampling &sampling : layouts) {
            for (const int restart : {0, 7}) {
                for (const bool progressive : {false, true}) {
                    Fixture fixture;
                    fixture.size = size;
                    fixture.layout = sampling.layout;
                    fixture.lumaSampling = sampling.luma;
                    fixture.restartMcus = restart;
                    fixture.progressive = progressive;
                    // The chroma has to vary inside the blocks. With flat chroma the two decodes
                    // could agree, and the check for a real difference would fail.
                    fixture.content = Content::ColourDetail;
                    fixture.seed = seed++;
                    const bool halvedBothWays = sampling.layout != Layout::Grey && sampling.luma == QSize(2, 2);
                    QTest::addRow("%s%dx%d %s restart %d", progressive ? "progressive " : "", size.width(),
                                  size.height(), sampling.name, restart)
                        << fixture << !halvedBothWays;
                }
            }
        }
    }
}

void JpegDcDecoderTest::differsFromLibjpegOnlyInChromaHalvedBothWays()
{
    QFETCH(Fixture, fixture);
    QFETCH(bool, identical);
    const QByteArray data = compress(fixture);
    QVERIFY(!data.isEmpty());
    const QImage ours = JpegDcDecoder::decode(data);
    if (identical) {
        verifyMatchesLibjpeg(ours, data, fixture.size);
        return;
    }
    QVERIFY(!ours.isNull());
    // A failed reference decode stays null through the conversion and shows up in the size
    // comparison below.
    const QImage reference = libjpegEighth(data).convertToFormat(ours.format());
    const QImage ycbcr = libjpegEighthYCbCr(data);
    QCOMPARE(ours.size(), reference.size());
    QCOMPARE(ycbcr.size(), reference.size());
    // The difference is real (up to about 130 levels here): libjpeg rebuilds the chroma detail
    // inside each block from its AC coefficients, where the decoder has the block's mean.
    QVERIFY(largestChannelDifference(ours, reference) > 0);
    const double distance = distanceFromAveragedChroma(ours, ycbcr);
    // The limit leaves room for rounding: a chroma mean that is off by half a level already moves
    // blue by 1.772 x 0.5, about 0.9 levels, and the samples and the output are rounded to whole
    // numbers too.
    QVERIFY2(distance <= 3, qPrintable(QString::asprintf("%.2f levels", distance)));
}

void JpegDcDecoderTest::threadCountNeverChangesTheResult_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<qsizetype>("chunkBytes");

    Fixture noisy;
    noisy.size = {1200, 800};
    noisy.content = Content::Noisy;
    noisy.quality = 90;
    noisy.lumaSampling = {2, 2};
    QTest::newRow("4:2:0") << noisy << qsizetype(4096);
    noisy.restartMcus = 5;
    QTest::newRow("4:2:0 restart 5") << noisy << qsizetype(4096);
    // Intervals longer than a thread's share of MCU rows: predictors are carried across shares.
    noisy.restartMcus = 1000;
    // 1200x800 with 2x2 sampling has 75 x 50 = 3750 MCUs, so there are only four intervals, and a
    // full one spans more than 13 MCU rows.
    QTest::newRow("4:2:0 restart 1000") << noisy << qsizetype(4096);
    noisy.restartMcus = 0;
    // The last MCU column now has 3 pixels of picture and the last MCU row has 5; the rest of
    // those MCUs is padding.
    noisy.size = {1203, 805};
    noisy.optimise = true;
    QTest::newRow("4:2:0 partial edge MCUs, optimised") << noisy << qsizetype(4096);
    noisy.size = {1200, 800};
    noisy.optimise = false;
    noisy.lumaSampling = {1, 1};
    QTest::newRow("4:4:4") << noisy << qsizetype(4096);
    noisy.restartRows = 1;
    QTest::newRow("4:4:4 restart every row") << noisy << qsizetype(4096);
    noisy.restartRows = 0;
    noisy.lumaSampling = {2, 1};
    noisy.optimise = true;
    QTest::newRow("4:2:2 optimised") << noisy << qsizetype(4096);
    noisy.layout = Layout::Grey;
    noisy.lumaSampling = {1, 1};
    noisy.optimise = false;
    QTest::newRow("grey") << noisy << qsizetype(4096);

    for (const Sampling &sampling : samplings) {
        for (const int restart : {0, 1}) {
            Fixture small;
            small.size = {57, 41};
            small.layout = sampling.layout;
            small.lumaSampling = sampling.luma;
            small.restartMcus = restart;
            QTest::addRow("%s restart %d, chunks of a byte", sampling.name, restart) << small << qsizetype(1);
        }
    }

    // In a stream that repeats itself, a reader that starts in the middle at a wrong bit can stay
    // out of step for a long time, which makes this a hard case for splitting the data.
    Fixture sparse;
    sparse.size = {2048, 1536};
    sparse.content = Content::Sparse;
    QTest::newRow("nearly periodic stream") << sparse << qsizetype(4096);
    sparse.optimise = true;
    // The smaller chunk lowers the size the test demands from 16 x 4096 = 65,536 bytes to 16,384.
    QTest::newRow("nearly periodic stream, optimised") << sparse << qsizetype(1024);
}

void JpegDcDecoderTest::threadCountNeverChangesTheResult()
{
    QFETCH(Fixture, fixture);
    QFETCH(qsizetype, chunkBytes);
    const QByteArray data = compress(fixture);
    // Sixteen chunks are two for each of the eight threads in the largest run. A smaller file
    // could pass without the work ever being divided that far.
    QVERIFY2(data.size() >= 16 * chunkBytes, qPrintable(QString::asprintf("only %lld bytes", qlonglong(data.size()))));

    // The single-threaded result is checked against libjpeg first, and the parallel ones are then
    // compared with it, so a mismatch below points to the splitting.
    const QImage single = JpegDcDecoder::decode(data, {1, chunkBytes});
    verifyMatchesLibjpeg(single, data, fixture.size);
    // A failure inside the helper returned from the helper only; without this the loop would go on
    // comparing with a wrong image.
    if (QTest::currentTestFailed())
        return;
    for (const int threads : {2, 3, 8}) {
        const QImage parallel = JpegDcDecoder::decode(data, {threads, chunkBytes});
        QVERIFY2(parallel == single,
                 qPrintable(QString::asprintf("%d threads, ", threads) + firstMismatch(parallel, single)));
    }
}

void JpegDcDecoderTest::declinesWhatItDoesNotHandle_data()
{
    QTest::addColumn<QByteArray>("data");
    Fixture fixture;
    fixture.size = {320, 240};
    fixture.lumaSampling = {2, 2};
    fixture.progressive = true;
    fixture.arithmetic = true;
    QTest::newRow("progressive, arithmetic coding") << compress(fixture);
    fixture.progressive = false;
    QTest::newRow("arithmetic coding") << compress(fixture);
    fixture.arithmetic = false;
    fixture.twoScans = true;
    QTest::newRow("luma and chroma in separate scans") << compress(fixture);
    fixture.twoScans = false;
    fixture.lumaSampling = {1, 1};
    fixture.layout = Layout::Rgb;
    QTest::newRow("RGB") << compress(fixture);
    fixture.layout = Layout::Cmyk;
    QTest::newRow("CMYK") << compress(fixture);
    fixture.layout = Layout::Ycck;
    QTest::newRow("YCCK") << compress(fixture);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("start of image only") << QByteArray("\xFF\xD8", 2);
    QTest::newRow("not a jpeg") << QByteArray("GIF89a this is not a picture at all");
}

void JpegDcDecoderTest::declinesWhatItDoesNotHandle()
{
    QFETCH(QByteArray, data);
    QVERIFY(JpegDcDecoder::decode(data).isNull());
    // The refusal must not depend on the options, so each file is also tried with four threads and
    // small chunks.
    QVERIFY(JpegDcDecoder::decode(data, {4, 1024}).isNull());
}

void JpegDcDecoderTest::carriesTheEmbeddedColourSpace_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<QColorSpace>("space");
    Fixture fixture;
    fixture.size = {640, 480};
    fixture.lumaSampling = {2, 2};
    fixture.icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    QTest::newRow("Adobe RGB") << fixture << QColorSpace(QColorSpace::AdobeRgb);
    fixture.icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    fixture.restartMcus = 4;
    QTest::newRow("Display P3") << fixture << QColorSpace(QColorSpace::DisplayP3);
    // Unused bytes after the tags make the profile longer than one marker segment holds.
    fixture.icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile() + QByteArray(100000, '\0');
    // The first four bytes of an ICC profile state its total size, high byte first. After the
    // padding they have to be rewritten to agree with the new length.
    qToBigEndian(quint32(fixture.icc.size()), fixture.icc.data());
    QTest::newRow("profile over several segments") << fixture << QColorSpace(QColorSpace::AdobeRgb);
}

void JpegDcDecoderTest::carriesTheEmbeddedColourSpace()
{
    QFETCH(Fixture, fixture);
    QFETCH(QColorSpace, space);
    // An empty profile would mean that the colour space could not be written out, and the file
    // would then test nothing.
    QVERIFY(!fixture.icc.isEmpty());
    const QImage image = JpegDcDecoder::decode(compress(fixture));
    QVERIFY(!image.isNull());
    QVERIFY(image.colorSpace().isValid());
    QCOMPARE(image.colorSpace(), space);
    QCOMPARE(image.colorSpace(), QColorSpace::fromIccProfile(fixture.icc));
}

void JpegDcDecoderTest::damagedDataGivesNullOrAConsistentImage_data()
{
    QTest::addColumn<QByteArray>("data");

    Fixture noisy;
    noisy.size = {480, 320};
    noisy.content = Content::Noisy;
    noisy.quality = 90;
    noisy.lumaSampling = {2, 2};
    Fixture restarts;
    restarts.size = {256, 192};
    restarts.restartMcus = 3;
    restarts.optimise = true;
    Fixture grey;
    grey.size = {320, 240};
    grey.layout = Layout::Grey;
    grey.content = Content::Noisy;
    grey.restartRows = 1;
    Fixture progressive = noisy;
    progressive.separateDcScans = true;
    progressive.restartMcus = 2;

    const QList<QPair<const char *, QByteArray>> bases = {{"4:2:0", compress(noisy)},
                                                          {"4:4:4 restart 3", compress(restarts)},
                                                          {"grey restart rows", compress(grey)},
                                                          {"progressive restart 2", compress(progressive)}};
    for (const auto &[name, data] : bases) {
        // Only the first scan's header is skipped. In the progressive file the range from `start`
        // to `end` therefore also covers the later scans with their headers and tables.
        const qsizetype start = entropyStart(data);
        // Leaves out the two bytes of the end marker, so that damage to the entropy data does not
        // hit it.
        const qsizetype end = data.size() - 2;
        const Segment frame = firstSegment(data, 0xC0) ? *firstSegment(data, 0xC0) : *firstSegment(data, 0xC2);
        const Segment scan = *firstSegment(data, 0xDA);
        const auto row = [&](const char *mutation, quint32 seed) -> QTestData & {
            return QTest::addRow("%s, %s %u", name, mutation, seed);
        };

        // The cuts fall at chosen places: inside the start marker, between the two bytes of the
        // height, before the scan's component count, before any entropy data, within it, before
        // the end marker and between that marker's two bytes.
        for (const qsizetype cut : {qsizetype(1), qsizetype(3), qsizetype(20), frame.offset + 6, scan.offset + 4, start,
                                    start + 1, start + (end - start) / 3, end - 1, end, end + 1})
            row("cut at", quint32(cut)) << data.left(cut);
        for (quint32 seed = 1; seed <= 12; ++seed) {
            row("header byte changed", seed) << flipped(data, 2, start, 1, seed);
            // The number of hits goes through 4, 7, 10 and 1 as the seed rises.
            row("entropy bytes changed", seed) << flipped(data, start, end, int(seed % 4) * 3 + 1, seed);
            row("FF inserted", seed) << inserted(data, start, end, QByteArray(1, '\xFF'), seed);
        }
        for (quint32 seed = 1; seed <= 3; ++seed) {
            row("stray restart", seed) << inserted(data, start, end, QByteArray("\xFF\xD3", 2), seed);
            row("early end of image", seed) << inserted(data, start, end, QByteArray("\xFF\xD9", 2), seed);
            row("fill bytes", seed) << inserted(data, start, end, QByteArray("\xFF\xFF\xFF", 3), seed);
        }
        row("overfull Huffman table", 0) << overfullHuffmanTable(data);
        row("every Huffman code one bit long", 0) << overfullHuffmanTable(data, 256);
        row("Huffman counts past the segment", 0) << huffmanCountsPastSegment(data);
        // At one eighth this is 8192 x 8192 pixels, or 256 MiB at four bytes each, claimed by a
        // file with data for a small fraction of it.
        row("claims 65535x65535", 0) << withWord(withWord(data, frame.offset + 5, 0xFFFF), frame.offset + 7, 0xFFFF);
        row("claims zero width", 0) << withWord(data, frame.offset + 7, 0);
        row("claims zero height", 0) << withWord(data, frame.offset + 5, 0);
        row("restart interval 65535", 0) << withRestartInterval(data, 0xFFFF);
        row("restart interval 1", 0) << withRestartInterval(data, 1);
        row("restart interval 0", 0) << withRestartInterval(data, 0);
        // Byte 11 of the frame header holds the first component's sampling factors and byte 12 its
        // quantisation table.
        row("sampling 0x0", 0) << withByte(data, frame.offset + 11, 0x00);
        row("sampling 4x4", 0) << withByte(data, frame.offset + 11, 0x44);
        row("sampling 3x1", 0) << withByte(data, frame.offset + 11, 0x31);
        row("quantisation table 3", 0) << withByte(data, frame.offset + 12, 3);
        // In the scan header byte 4 is the number of components, byte 5 the first one's id and
        // byte 6 its tables, DC in the high four bits and AC in the low four.
        row("scan uses Huffman tables 3", 0) << withByte(data, scan.offset + 6, 0x33);
        row("scan names an unknown component", 0) << withByte(data, scan.offset + 5, 9);
        row("scan claims four components", 0) << withByte(data, scan.offset + 4, 4);
    }
    QTest::newRow("DC value past the range of an int") << endlesslyRisingDc();
}

void JpegDcDecoderTest::damagedDataGivesNullOrAConsistentImage()
{
    QFETCH(QByteArray, data);
    const QImage single = JpegDcDecoder::decode(data, {1, 4096});
    const QImage parallel = JpegDcDecoder::decode(data, {4, 4096});
    // Damage may be declined or decoded, but the number of threads must not decide which.
    QCOMPARE(parallel.isNull(), single.isNull());
    if (single.isNull())
        return;
    const std::optional<QSize> stored = storedSize(data);
    QVERIFY2(stored.has_value(), "an image from headers that do not parse");
    QCOMPARE(single.size(), JpegDcDecoder::eighthSize(*stored));
    QVERIFY2(parallel == single, qPrintable(firstMismatch(parallel, single)));
    // What libjpeg reads without complaint must come out as libjpeg has it.
    const QImage reference = libjpegEighth(data, Warnings::Refused);
    // The progressive files have no 0xC0 frame, and undamaged 4:2:0 headers fail the chroma test,
    // so mainly the 4:4:4 and grey files are compared here.
    if (!reference.isNull() && libjpegUsesDcOnly(data)) {
        const QImage expected = reference.convertToFormat(single.format());
        QVERIFY2(single == expected, qPrintable(firstMismatch(single, expected)));
    }
}

void JpegDcDecoderTest::concurrentCallsGiveTheSameResult_data()
{
    QTest::addColumn<int>("budgetThreads");
    QTest::newRow("the shared budget") << -1;
    // More decodes than the budget has threads, each asking for four.
    QTest::newRow("a budget of three threads") << 3;
}

void JpegDcDecoderTest::concurrentCallsGiveTheSameResult()
{
    QFETCH(int, budgetThreads);
    Fixture fixture;
    fixture.size = {800, 600};
    fixture.content = Content::Noisy;
    fixture.lumaSampling = {2, 2};
    // This file has no restart markers to split at, while the second has one after every two MCUs,
    // so both ways of dividing the work run side by side.
    const QByteArray speculative = compress(fixture);
    fixture.restartMcus = 2;
    const QByteArray intervals = compress(fixture);
    std::optional<DecodeThreadBudget> budget;
    if (budgetThreads >= 0)
        budget.emplace(budgetThreads);
    // A null budget selects the shared one. A local budget is only pointed to, so it has to
    // outlive every decode that uses these options.
    const JpegDcDecoder::Options options{4, 4096, budget ? &*budget : nullptr};
    // Both files are decoded here one after the other, before any caller starts, to give the
    // results the concurrent calls must reproduce.
    const QImage expected[] = {JpegDcDecoder::decode(speculative, options), JpegDcDecoder::decode(intervals, options)};

    // Thumbnails are made on several threads at once, all sharing the decoder's chunk threads.
    std::vector<QImage> results(8);
    std::vector<std::thread> callers;
    // `i` is captured by value because the loop goes on changing it. Each thread writes only its
    // own element of a vector that no longer grows, so the results need no lock.
    for (size_t i = 0; i < results.size(); ++i)
        callers.emplace_back([&, i] { results[i] = JpegDcDecoder::decode(i % 2 ? intervals : speculative, options); });
    // All threads are joined before the first check. A failing check returns from the test, and
    // destroying a std::thread that is still joinable ends the program.
    for (std::thread &caller : callers)
        caller.join();
    if (budget)
        QCOMPARE(budget->available(), budget->capacity());
    for (size_t i = 0; i < results.size(); ++i) {
        QVERIFY(!results[i].isNull());
        QVERIFY2(results[i] == expected[i % 2], qPrintable(firstMismatch(results[i], expected[i % 2])));
    }
}

void JpegDcDecoderTest::aDecodeWithoutSpareThreadsRunsAlone_data()
{
    QTest::addColumn<Fixture>("fixture");
    QTest::addColumn<int>("capacity");
    // `capacity` minus `heldElsewhere` is what the decode finds available: 0, 0 and 1 thread in
    // the three rows of each kind.
    QTest::addColumn<int>("heldElsewhere");
    Fixture fixture;
    fixture.size = {800, 600};
    fixture.content = Content::Noisy;
    fixture.lumaSampling = {2, 2};
    QTest::newRow("split anywhere, empty budget") << fixture << 0 << 0;
    QTest::newRow("split anywhere, budget spent elsewhere") << fixture << 3 << 3;
    QTest::newRow("split anywhere, one thread left") << fixture << 3 << 2;
    fixture.restartMcus = 2;
    QTest::newRow("restart intervals, empty budget") << fixture << 0 << 0;
    QTest::newRow("restart intervals, budget spent elsewhere") << fixture << 3 << 3;
    QTest::newRow("restart intervals, one thread left") << fixture << 3 << 2;
}

void JpegDcDecoderTest::aDecodeWithoutSpareThreadsRunsAlone()
{
    QFETCH(Fixture, fixture);
    QFETCH(int, capacity);
    QFETCH(int, heldElsewhere);
    const QByteArray data = compress(fixture);
    DecodeThreadBudget budget(capacity);
    // The grant is kept in a named variable so that these threads stay taken while the decode
    // runs.
    const DecodeThreadBudget::Grant elsewhere = budget.acquire(heldElsewhere);
    const QImage alone = JpegDcDecoder::decode(data, {8, 4096, &budget});
    // The decode has returned whatever it took, and only the threads held by `elsewhere` are still
    // out.
    QCOMPARE(budget.available(), capacity - heldElsewhere);
    verifyMatchesLibjpeg(alone, data, fixture.size);
    // The same decode with seven threads to draw on must give the same pixels as the one with none
    // or one to spare.
    DecodeThreadBudget roomy(7);
    const QImage spread = JpegDcDecoder::decode(data, {8, 4096, &roomy});
    QVERIFY2(alone == spread, qPrintable(firstMismatch(alone, spread)));
}

void JpegDcDecoderTest::unstuffingInPiecesMatchesUnstuffingAlone_data()
{
    // The bytes after the scan header; what is left of them (empty: nothing, the data never ends);
    // where restart intervals start in it; where the ending marker is.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QList<int>>("restarts");
    QTest::addColumn<int>("markerPosition");
    QTest::newRow("plain") << QByteArray::fromHex("0102030405ffd9") << QByteArray::fromHex("0102030405")
                           << QList<int>{0} << 5;
    // The position counts the file's bytes, stuffing included: the end marker is at byte 7,
    // although only four bytes of data are left.
    QTest::newRow("stuffed bytes, one after another")
        << QByteArray::fromHex("ff00ff0001ff00ffd9") << QByteArray::fromHex("ffff01ff") << QList<int>{0} << 7;
    // D1 and D2 have no data between them, so the interval they enclose is empty and two starts
    // fall on the same position, 2.
    QTest::newRow("restart markers, one right after another")
        << QByteArray::fromHex("01ffd002ffd1ffd2ff0003ffd9") << QByteArray::fromHex("0102ff03")
        << QList<int>{0, 1, 2, 2} << 11;
    // The marker's position is that of the last 0xFF before its code, byte 7 here, not of the
    // first fill byte at 6.
    QTest::newRow("fill bytes before markers")
        << QByteArray::fromHex("01ffffffd002ffffd9") << QByteArray::fromHex("0102") << QList<int>{0, 1} << 7;
    // The header put in front of this data ends in 0xFF. A piece that looks back past the start of
    // the data would take the first zero for stuffing.
    QTest::newRow("a zero and a restart code at the start are data")
        << QByteArray::fromHex("00d0ffd9") << QByteArray::fromHex("00d0") << QList<int>{0} << 2;
    // The cleaned data contains FF D0 and FF D7, which look like restart markers, so markers can
    // only be told apart in the stuffed data.
    QTest::newRow("a restart code after a stuffed byte is data")
        << QByteArray::fromHex("ff00d0ff00d7ffd9") << QByteArray::fromHex("ffd0ffd7") << QList<int>{0} << 6;
    // Any marker other than a restart ends the data. Here it is FF C4 at byte 2, and the restart
    // and end markers after it have no effect.
    QTest::newRow("data after the end is not read")
        << QByteArray::fromHex("0102ffc4ff00ffd0ffd9") << QByteArray::fromHex("0102") << QList<int>{0} << 2;
    // A lone 0xFF at the very end might begin a marker or a stuffed byte. As no ending marker was
    // found, the expected result is nothing at all.
    QTest::newRow("cut off in a marker") << QByteArray::fromHex("0102ff00ff") << QByteArray() << QList<int>{} << -1;
    QTest::newRow("cut off") << QByteArray::fromHex("0102ffd00304") << QByteArray() << QList<int>{} << -1;
}

// Pieces of every size up to a few bytes cut the data at every place a marker can be cut.
void JpegDcDecoderTest::unstuffingInPiecesMatchesUnstuffingAlone()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    QFETCH(QList<int>, restarts);
    QFETCH(int, markerPosition);
    // A scan header's last bytes, one of them 0xFF, before the data.
    const QByteArray header = QByteArray::fromHex("ffda0008013f00ff");
    const QByteArray data = header + file;
    DecodeThreadBudget budget(3);
    for (const size_t pieceBytes : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(5)}) {
        // Piece size 0 goes with an empty grant and is the undivided run; the other sizes ask the
        // budget for three threads. The grant ends with each turn of the loop, so the next one can
        // draw on the budget again.
        const DecodeThreadBudget::Grant threads = pieceBytes == 0 ? DecodeThreadBudget::Grant() : budget.acquire(3);
        const std::optional<jpegdc::EntropyData> entropy = jpegdc::unstuffed(data, header.size(), threads, pieceBytes);
        const QByteArray context = "pieces of " + QByteArray::number(qulonglong(pieceBytes));
        // A position of -1 in the table stands for data without an ending marker, for which no
        // result may be returned.
        QVERIFY2(entropy.has_value() == (markerPosition >= 0), context.constData());
        if (!entropy)
            continue;
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(entropy->bytes.get()), qsizetype(entropy->size)), expected);
        QList<int> starts;
        for (const size_t start : entropy->intervalStarts)
            starts.append(int(start));
        QCOMPARE(starts, restarts);
        // Positions are reported from the start of the whole array, so the eight header bytes are
        // added to the table's value.
        QCOMPARE(entropy->markerPosition, header.size() + markerPosition);
        QCOMPARE(entropy->marker, uchar(file[markerPosition + 1]));
    }
}

TAVRINO_TEST_MAIN(JpegDcDecoderTest)
#include "tst_jpegdcdecoder.moc"
