// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/JpegFixtures.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tavrino::test::jpeg {

namespace {

// Draws a picture from a fixture's seed and has libjpeg compress it with the options the fixture
// names. compress() builds the raw samples first, then compressInto() feeds them to libjpeg row by
// row, and compress() copies the finished buffer into a QByteArray. A libjpeg error leaves by
// longjmp through the handler that installErrorExit() sets, lands at the setjmp in compressInto()
// and ends as an empty result. The layout's component count must agree between the samples, the
// row stride and the scan scripts.
int componentCount(Layout layout)
{
    switch (layout) {
    case Layout::Grey:
        return 1;
    case Layout::Cmyk:
    case Layout::Ycck:
        return 4;
    case Layout::YCbCr:
    case Layout::Rgb:
        break;
    }
    return 3;
}

uchar clamped(int value)
{
    return uchar(std::clamp(value, 0, 255));
}

// The same fixture gives the same bytes, because one seeded generator is drawn in a fixed order:
// block values, tile values, block chroma, then noise per pixel. The tables are filled even when
// the content does not use them; adding, dropping or moving a draw changes what follows it.
QByteArray samples(const Fixture &fixture)
{
    const int width = fixture.size.width();
    const int height = fixture.size.height();
    const int components = componentCount(fixture.layout);
    QRandomGenerator random(fixture.seed);
    // Rounded up so that partial blocks at the edge have a value too: a width of 50 gives 7
    // columns, the last one 2 pixels wide.
    const int blockColumns = (width + 7) / 8;
    const int blockRows = (height + 7) / 8;
    std::vector<int> block(size_t(blockColumns) * size_t(blockRows));
    for (int &value : block) {
        switch (fixture.content) {
        case Content::Blocks:
        case Content::Noisy:
        case Content::ColourDetail:
            value = random.bounded(-40, 41);
            break;
        case Content::Extreme:
            value = random.bounded(2) * 255;
            break;
        case Content::Sparse:
            value = random.bounded(150) == 0 ? 100 : 0;
            break;
        }
    }
    const int tileColumns = (width + 15) / 16;
    const int tileRows = (height + 15) / 16;
    std::vector<int> tile(size_t(tileColumns) * size_t(tileRows) * 3);
    for (int &value : tile)
        value = fixture.content == Content::Extreme ? random.bounded(2) * 255 : random.bounded(-40, 41);
    std::vector<int> blockChroma(block.size() * 3);
    for (int &value : blockChroma)
        value = random.bounded(-50, 51);

    QByteArray pixels(qsizetype(width) * height * components, Qt::Uninitialized);
    uchar *out = reinterpret_cast<uchar *>(pixels.data());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int blockValue = block[size_t(y / 8) * size_t(blockColumns) + size_t(x / 8)];
            const int *tileValues = &tile[(size_t(y / 16) * size_t(tileColumns) + size_t(x / 16)) * 3];
            // Chosen here, not by a conditional inside the subscript below: GCC 12 with the
            // sanitizers at -O0 compiled that into a read through an index register never loaded.
            const int *chromaValues = fixture.content == Content::ColourDetail
                ? &blockChroma[(size_t(y / 8) * size_t(blockColumns) + size_t(x / 8)) * 3]
                : tileValues;
            for (int c = 0; c < components; ++c) {
                int value = 0;
                switch (fixture.content) {
                case Content::Blocks:
                case Content::Noisy:
                case Content::ColourDetail:
                    if (c == 0) {
                        const int noise = fixture.content == Content::Noisy ? 70 : 6;
                        // In a 64x48 picture the pixel at (32, 24) gets 40 + 60 + 30 = 130, plus
                        // up to 40 either way for its block and up to 6 for noise, so 84 to 176.
                        // Near the corners the sum can leave 0 to 255, which clamped() catches.
                        value = 40 + 120 * x / width + 60 * y / height + blockValue + random.bounded(-noise, noise + 1);
                    } else {
                        // Components 1 and 2 take the values at 1 and 2; the one at 0 serves a
                        // fourth component, as 3 % 3 = 0.
                        value = 128 + chromaValues[c % 3];
                    }
                    break;
                case Content::Extreme:
                    value = c == 0 ? blockValue : tileValues[c % 3];
                    break;
                case Content::Sparse:
                    value = c == 0 ? 128 + blockValue : 128;
                    break;
                }
                *out++ = clamped(value);
            }
        }
    }
    return pixels;
}

// The cast from the manager back to ErrorExit holds only while `manager` is the first member of
// that struct.
[[noreturn]] void jumpBack(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorExit *>(info->err)->jump, 1);
}

void stayQuiet(j_common_ptr) {}

J_COLOR_SPACE inputSpace(Layout layout)
{
    switch (layout) {
    case Layout::Grey:
        return JCS_GRAYSCALE;
    case Layout::Rgb:
        return JCS_RGB;
    case Layout::Cmyk:
    case Layout::Ycck:
        return JCS_CMYK;
    case Layout::YCbCr:
        break;
    }
    return JCS_YCbCr;
}

// Only Ycck is stored in another space than its samples come in: libjpeg turns the CMYK input into
// YCCK. The other layouts go in unconverted.
J_COLOR_SPACE storedSpace(Layout layout)
{
    return layout == Layout::Ycck ? JCS_YCCK : inputSpace(layout);
}

// A DC scan per component with two bits held back, the AC scans, then the DC refinements: one
// interleaved, one per component. Returns the number of scans written to `scans` (at most 13).
int separateDcProgression(int components, jpeg_scan_info *scans)
{
    int count = 0;
    const auto add = [&](std::initializer_list<int> indices, int ss, int se, int ah, int al) {
        // `al` is the number of low bits this scan still holds back and `ah` the number the scan
        // before it held back, so a DC value goes 0/2, then 2/1, then 1/0.
        jpeg_scan_info &scan = scans[count++];
        scan.comps_in_scan = int(indices.size());
        std::copy(indices.begin(), indices.end(), scan.component_index);
        scan.Ss = ss;
        scan.Se = se;
        scan.Ah = ah;
        scan.Al = al;
    };
    // Three components make 3 DC scans, 3 AC scans, 1 shared refinement and 3 single ones, 10 in
    // all.
    for (int c = 0; c < components; ++c)
        add({c}, 0, 0, 0, 2);
    for (int c = 0; c < components; ++c)
        add({c}, 1, 63, 0, 0);
    if (components == 3)
        add({0, 1, 2}, 0, 0, 2, 1);
    else
        add({0}, 0, 0, 2, 1);
    for (int c = 0; c < components; ++c)
        add({c}, 0, 0, 1, 0);
    return count;
}

// Every C++ object lives outside the stretch that may jump back, so the jump skips no destructor.
bool compressInto(const Fixture &fixture, const QByteArray &pixels, unsigned char **buffer, unsigned long *length)
{
    jpeg_compress_struct info{};
    ErrorExit error{};
    jpeg_scan_info scans[2]{};
    jpeg_scan_info progression[13]{};
    scans[0].comps_in_scan = 1;
    scans[0].component_index[0] = 0;
    // The second scan takes all components but the first, so twoScans needs a layout with more
    // than one.
    scans[1].comps_in_scan = componentCount(fixture.layout) - 1;
    for (int c = 1; c < componentCount(fixture.layout); ++c)
        scans[1].component_index[c - 1] = c;
    for (jpeg_scan_info &scan : scans)
        scan.Se = DCTSIZE2 - 1;

    // This comes before jpeg_create_compress(), which already reports its own errors through
    // `err`.
    installErrorExit(reinterpret_cast<jpeg_common_struct *>(&info), &error);
    // setjmp() gives zero on the first pass and nonzero when jumpBack() returns here, so this
    // branch runs only after an error.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, length);
    info.image_width = JDIMENSION(fixture.size.width());
    info.image_height = JDIMENSION(fixture.size.height());
    info.input_components = componentCount(fixture.layout);
    info.in_color_space = inputSpace(fixture.layout);
    // The order matters. The defaults depend on the input space and overwrite earlier settings,
    // and jpeg_set_colorspace() resets the sampling factors, so the fixture's own values must come
    // after both.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, storedSpace(fixture.layout));
    jpeg_set_quality(&info, fixture.quality, TRUE);
    // Only the first component's factors are set. With YCbCr, whose chroma stays at 1x1, a value
    // of 2x2 here halves the chroma both ways.
    info.comp_info[0].h_samp_factor = fixture.lumaSampling.width();
    info.comp_info[0].v_samp_factor = fixture.lumaSampling.height();
    info.restart_interval = unsigned(fixture.restartMcus);
    // A row count above zero wins over restartMcus, as libjpeg works out the interval from it when
    // compression starts.
    info.restart_in_rows = fixture.restartRows;
    info.optimize_coding = fixture.optimise;
    info.arith_code = fixture.arithmetic;
    if (fixture.progressive)
        jpeg_simple_progression(&info);
    if (fixture.twoScans) {
        info.scan_info = scans;
        info.num_scans = 2;
    }
    // Each scan option replaces scan_info, so the last one set wins: separateDcScans over twoScans
    // over progressive. The arrays are locals of this function because libjpeg keeps the pointer
    // while it compresses.
    if (fixture.separateDcScans) {
        info.scan_info = progression;
        info.num_scans = separateDcProgression(componentCount(fixture.layout), progression);
    }
    jpeg_start_compress(&info, TRUE);
    // Profile and markers are accepted only between the start of compression and the first row of
    // pixels.
    if (!fixture.icc.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET *>(fixture.icc.constData()),
                               unsigned(fixture.icc.size()));
    for (const auto &[marker, payload] : fixture.markers)
        jpeg_write_marker(&info, marker, reinterpret_cast<const JOCTET *>(payload.constData()),
                          unsigned(payload.size()));
    const qsizetype stride = qsizetype(fixture.size.width()) * info.input_components;
    // jpeg_write_scanlines() moves next_scanline on, which both picks the next row and ends the
    // loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char *>(pixels.constData())) + stride * info.next_scanline;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

void installErrorExit(jpeg_common_struct *info, ErrorExit *error)
{
    // jpeg_std_error() fills in all the handlers, so the two replacements must follow it. The
    // caller must also call setjmp() on `jump` before libjpeg can fail.
    info->err = jpeg_std_error(&error->manager);
    error->manager.error_exit = jumpBack;
    error->manager.output_message = stayQuiet;
}

QByteArray compress(const Fixture &fixture)
{
    const QByteArray pixels = samples(fixture);
    // A null buffer with length zero makes jpeg_mem_dest() allocate with malloc, hence std::free()
    // below rather than delete.
    unsigned char *buffer = nullptr;
    unsigned long length = 0;
    const bool done = compressInto(fixture, pixels, &buffer, &length);
    const QByteArray result = done ? QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(length))
                                   : QByteArray();
    std::free(buffer);
    // The trailer is left off a failed result, so that empty still means libjpeg refused.
    return result.isEmpty() ? result : result + fixture.trailer;
}

} // namespace tavrino::test::jpeg
