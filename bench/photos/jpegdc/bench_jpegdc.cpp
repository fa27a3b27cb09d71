// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the JPEG decode from DC values against libjpeg's own 1/8 scaled decode of the same
// 24 MP camera-like file (through QImageReader, as the general decode path reads it), both timed
// in this run: the whole decode on 1, 2, 4 and 8 threads with the ratio to libjpeg, then its
// phases (headers and unstuffing, entropy decoding, composition) to show where the time of a
// split decode goes. Every figure is the median of several runs; CPU is the whole process's.
#include "../BenchTiming.h"
#include "media-writer/MediaWriter.h"
#include "platform/photos/decoding/DecodeThreadBudget.h"
#include "platform/photos/decoding/JpegDcComposition.h"
#include "platform/photos/decoding/JpegDcDecoder.h"
#include "platform/photos/decoding/JpegDcEntropy.h"
#include "platform/photos/decoding/JpegDcHeaders.h"
#include "platform/photos/decoding/JpegDcSplit.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextStream>

#include <optional>
#include <vector>

using namespace tavrino;
using namespace tavrino::jpegdc;
using namespace Qt::StringLiterals;
using tavrino::bench::printLoadAverage;
using tavrino::bench::timeIt;
using tavrino::bench::Timing;

namespace {

void report(QTextStream &out, const QString &what, Timing timing, const QString &note = {})
{
    out << QString::asprintf("%-46s %8.1f ms wall %8.1f ms cpu  ", qPrintable(what), timing.wall, timing.cpu) << note
        << '\n';
    out.flush();
}

QImage libjpegEighth(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setScaledSize(JpegDcDecoder::eighthSize(reader.size()));
    return reader.read();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    constexpr int runs = 9;
    printLoadAverage();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("24mp.jpg"));
    if (!media::writeCameraLikeJpeg(path, QSize(6000, 4000)))
        qFatal("could not write the benchmark photo");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("could not read the benchmark photo");
    const QByteArray data = file.readAll();
    out << QString::asprintf("24 MP JPEG, 4:2:0, no restart markers: %.1f MB\n", double(data.size()) / 1e6);

    const Timing libjpeg = timeIt(runs, [&] {
        if (libjpegEighth(data).isNull())
            qFatal("libjpeg's scaled decode failed");
    });
    report(out, u"libjpeg 1/8 scaled decode"_s, libjpeg);

    DecodeThreadBudget budget(7);
    for (const int threads : {1, 2, 4, 8}) {
        const Timing dc = timeIt(runs, [&] {
            if (JpegDcDecoder::decode(data, {threads, 512 * 1024, &budget}).isNull())
                qFatal("DC decode failed");
        });
        report(out, QString::asprintf("DC values, %d thread(s)", threads), dc,
               QString::asprintf("libjpeg / this: %.1fx", libjpeg.wall / dc.wall));
    }

    HeaderParser parser(data);
    Frame frame;
    if (parser.next(frame) != HeaderParser::Step::scan || frame.progressive)
        qFatal("unexpected headers");
    std::optional<EntropyData> entropy;
    report(out, u"  phase: headers and unstuffing (one thread)"_s, timeIt(runs, [&] {
               HeaderParser again(data);
               Frame scan;
               if (again.next(scan) != HeaderParser::Step::scan)
                   qFatal("unexpected headers");
               entropy = unstuffed(data, scan.scanStart);
           }));
    std::vector<qint16> differences(size_t(frame.totalBlocks()));
    for (const int threads : {1, 8}) {
        report(out, QString::asprintf("  phase: entropy decoding, %d thread(s)", threads), timeIt(runs, [&] {
                   if (!decodeSpeculative(frame, *entropy, {threads, 512 * 1024, &budget}, differences))
                       qFatal("entropy decoding failed");
               }));
    }
    std::vector<std::vector<uchar>> planes;
    report(out, u"  phase: DC planes (one thread)"_s, timeIt(runs, [&] { planes = dcPlanes(frame, differences); }));
    report(out, u"  phase: colour conversion (one thread)"_s, timeIt(runs, [&] {
               if (composed(frame, planes).isNull())
                   qFatal("composition failed");
           }));
    return 0;
}
