// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the JPEG decode from DC values against libjpeg's own 1/8 scaled decode of the same
// 24 MP camera-like file (through QImageReader, as the general decode path reads it), both timed
// in this run: the whole decode on 1, 2, 4 and 8 threads with the ratio to libjpeg, then each of
// its phases on 1 and 8 threads (headers; finding and unstuffing the entropy-coded bytes; the
// chunks' decoding; the walk joining them; adding up the DC values; colour conversion) to show
// which of them still run on one core. Every figure is the median of several runs; CPU is the
// whole process's. Beside them, the CPU time of the calling thread alone: it runs every step that
// is not split and its own share of those that are, so on a machine busy with other work, where
// wall time says little, it is about the wall time an idle one would show.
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

#include <ctime>
#include <functional>
#include <optional>
#include <utility>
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

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The timing of `work`, and the median CPU time of the calling thread in it.
std::pair<Timing, double> timedWithCaller(int runs, const std::function<void()> &work)
{
    std::vector<double> caller;
    const Timing timing = timeIt(runs, [&] {
        const double start = threadCpuMilliseconds();
        work();
        caller.push_back(threadCpuMilliseconds() - start);
    });
    return {timing, tavrino::bench::median(caller)};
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

    const auto [libjpeg, libjpegCaller] = timedWithCaller(runs, [&] {
        if (libjpegEighth(data).isNull())
            qFatal("libjpeg's scaled decode failed");
    });
    report(out, u"libjpeg 1/8 scaled decode"_s, libjpeg, QString::asprintf("caller %.1f ms cpu", libjpegCaller));

    DecodeThreadBudget budget(7);
    for (const int threads : {1, 2, 4, 8}) {
        const auto [dc, caller] = timedWithCaller(runs, [&] {
            if (JpegDcDecoder::decode(data, {threads, 512 * 1024, &budget}).isNull())
                qFatal("DC decode failed");
        });
        report(out, QString::asprintf("DC values, %d thread(s)", threads), dc,
               QString::asprintf("caller %.1f ms cpu  libjpeg / this: %.1fx wall, %.1fx caller cpu", caller,
                                 libjpeg.wall / dc.wall, libjpegCaller / caller));
    }

    HeaderParser parser(data);
    Frame frame;
    if (parser.next(frame) != HeaderParser::Step::scan || frame.progressive)
        qFatal("unexpected headers");
    report(out, u"  phase: headers"_s, timeIt(runs, [&] {
               HeaderParser again(data);
               Frame scan;
               if (again.next(scan) != HeaderParser::Step::scan)
                   qFatal("unexpected headers");
           }));
    for (const int threads : {1, 8}) {
        const DecodeThreadBudget::Grant grant = budget.acquire(threads - 1);
        const QString on = QString::asprintf(", %d thread(s)", threads);
        auto phase = [&](const QString &what, const std::function<void()> &work) {
            const auto [timing, caller] = timedWithCaller(runs, work);
            report(out, u"  phase: "_s + what + on, timing, QString::asprintf("caller %.1f ms cpu", caller));
        };
        std::optional<EntropyData> entropy;
        phase(u"unstuffing"_s, [&] { entropy = unstuffed(data, frame.scanStart, grant); });
        if (!entropy)
            qFatal("unstuffing failed");
        std::vector<qint16> differences(size_t(frame.totalBlocks()));
        SpeculativeChunks chunks;
        phase(u"chunk decoding"_s, [&] { chunks = decodeChunks(frame, *entropy, grant, differences); });
        phase(u"joining walk"_s, [&] {
            if (!joinChunks(frame, *entropy, chunks, differences))
                qFatal("entropy decoding failed");
        });
        std::vector<std::vector<uchar>> planes;
        phase(u"DC planes"_s, [&] { planes = dcPlanes(frame, differences, grant); });
        phase(u"colour conversion"_s, [&] {
            if (composed(frame, planes, grant).isNull())
                qFatal("composition failed");
        });
    }
    return 0;
}
