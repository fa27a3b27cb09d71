// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds damaged JPEGs to the DC decoder and, for every sixteenth, to the whole image decode path:
// seed files written by libjpeg in every layout, each case a few mutations of one of them (bit
// flips, cut-offs, marker bytes and damaged segment lengths, enormous or zero frame sizes, spliced
// data). A case passes when nothing crashes (the sanitizer build catches memory and undefined
// behaviour faults) and the decoder gives the same answer on one thread as on several. Every case
// follows from the seed and its number alone, so one found is rerun with
// `--seed S --first N --iterations 1`.
//
// fuzz_jpegdc [--seed S] [--first N] [--iterations N] [--seconds S]

#include "platform/photos/decoding/DecodeThreadBudget.h"
#include "platform/photos/decoding/ImageDecoding.h"
#include "platform/photos/decoding/JpegDcDecoder.h"
#include "platform/photos/decoding/JpegIntegrity.h"
#include "support/JpegFixtures.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

using namespace tavrino;
using namespace tavrino::test::jpeg;
using namespace Qt::StringLiterals;

namespace {

quint32 currentSeed = 0;
// Read by the watchdog thread and the sanitizer's death callback while the cases run.
std::atomic<qint64> currentCase = -1;

void reportCase()
{
    std::fprintf(stderr, "fuzz_jpegdc: fault in case %lld of seed %u\n", qlonglong(currentCase.load()), currentSeed);
}

// A damaged file must never make a decode hang, and a hung case would stall the whole run without
// a word: one case taking longer than this is reported as a fault and ends the process.
constexpr std::chrono::seconds caseLimit{30};

class CaseWatchdog
{
public:
    CaseWatchdog()
        : m_thread([this](const std::stop_token &stop) {
              qint64 watched = currentCase.load();
              auto since = std::chrono::steady_clock::now();
              std::unique_lock lock(m_mutex);
              while (!m_wake.wait_for(lock, stop, std::chrono::milliseconds(500),
                                      [&stop] { return stop.stop_requested(); })) {
                  const qint64 now = currentCase.load();
                  if (now != watched) {
                      watched = now;
                      since = std::chrono::steady_clock::now();
                  } else if (std::chrono::steady_clock::now() - since > caseLimit) {
                      std::fprintf(stderr, "fuzz_jpegdc: case %lld ran longer than %lld s\n", qlonglong(now),
                                   qlonglong(caseLimit.count()));
                      reportCase();
                      std::abort();
                  }
              }
          })
    {
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::jthread m_thread;
};

std::vector<QByteArray> seedFiles()
{
    struct Layouts
    {
        Layout layout;
        QSize luma;
    };
    const Layouts layouts[] = {{Layout::Grey, {1, 1}},  {Layout::YCbCr, {1, 1}}, {Layout::YCbCr, {2, 1}},
                               {Layout::YCbCr, {2, 2}}, {Layout::YCbCr, {1, 2}}, {Layout::YCbCr, {4, 1}}};
    std::vector<QByteArray> files;
    quint32 picture = 1;
    for (const Layouts &each : layouts) {
        for (const QSize size : {QSize(61, 37), QSize(256, 160)}) {
            Fixture fixture;
            fixture.size = size;
            fixture.layout = each.layout;
            fixture.lumaSampling = each.luma;
            fixture.content = Content::Noisy;
            fixture.seed = picture++;
            files.push_back(compress(fixture));
            fixture.restartMcus = 3;
            fixture.optimise = true;
            files.push_back(compress(fixture));
            fixture.restartMcus = 0;
            fixture.progressive = true;
            files.push_back(compress(fixture));
            fixture.progressive = false;
            fixture.separateDcScans = true;
            fixture.restartRows = 1;
            files.push_back(compress(fixture));
        }
    }
    // Large enough to be split at arbitrary bytes into many chunks.
    Fixture large;
    large.size = {640, 480};
    large.content = Content::Noisy;
    large.lumaSampling = {2, 2};
    files.push_back(compress(large));
    large.icc = QByteArray(3000, 'i');
    large.markers = {{JPEG_COM, QByteArray("\xFF\xD8\xFF\xC0\xFF\xDA", 6)}};
    large.trailer = files.front();
    files.push_back(compress(large));
    return files;
}

// Where the frame header's height sits, or -1.
qsizetype frameHeight(const QByteArray &data)
{
    for (const char sof : {'\xC0', '\xC1', '\xC2'}) {
        const qsizetype at = data.indexOf(QByteArray("\xFF", 1) + sof);
        if (at >= 0 && at + 9 <= data.size())
            return at + 5;
    }
    return -1;
}

void mutate(QByteArray &data, QRandomGenerator &random)
{
    if (data.isEmpty())
        return;
    const auto anywhere = [&] { return qsizetype(random.bounded(int(data.size()))); };
    switch (random.bounded(8)) {
    case 0:
        for (int i = random.bounded(1, 9); i > 0; --i)
            data[anywhere()] ^= char(1 << random.bounded(8));
        break;
    case 1:
        data[anywhere()] = char(random.bounded(256));
        break;
    case 2:
        data.truncate(anywhere());
        break;
    case 3: {
        static const char *const markers[] = {"\xFF\xD9", "\xFF\xD0", "\xFF\xD7", "\xFF\xC4", "\xFF\xDA",
                                              "\xFF\xDD", "\xFF\xFF", "\xFF\xD8", "\xFF\xC0", "\xFF"};
        const char *marker = markers[random.bounded(int(std::size(markers)))];
        data.insert(anywhere(), marker, qsizetype(qstrlen(marker)));
        break;
    }
    case 4: {
        // A segment length: the word after some marker.
        const qsizetype marker = data.indexOf('\xFF', anywhere());
        if (marker >= 0 && marker + 4 <= data.size()) {
            static const int lengths[] = {0, 1, 2, 3, 0xFFFF, 0x8000};
            const int length = random.bounded(2) ? lengths[random.bounded(int(std::size(lengths)))]
                                                 : random.bounded(0x10000);
            data[marker + 2] = char(length >> 8);
            data[marker + 3] = char(length & 0xFF);
        }
        break;
    }
    case 5: {
        const qsizetype height = frameHeight(data);
        if (height >= 0) {
            static const int sizes[] = {0, 1, 7, 8, 9, 0x7FFF, 0x8000, 0xFFFF};
            const qsizetype at = height + 2 * random.bounded(2);
            const int size = sizes[random.bounded(int(std::size(sizes)))];
            data[at] = char(size >> 8);
            data[at + 1] = char(size & 0xFF);
        }
        break;
    }
    case 6: {
        const qsizetype from = anywhere();
        const qsizetype length = random.bounded(1, 200);
        data.insert(anywhere(), data.mid(from, length));
        break;
    }
    default: {
        const qsizetype from = anywhere();
        data.remove(from, random.bounded(1, 64));
        break;
    }
    }
}

QByteArray caseData(const std::vector<QByteArray> &seeds, quint32 seed, qint64 number)
{
    const std::array<quint32, 3> key{seed, quint32(number), quint32(quint64(number) >> 32)};
    QRandomGenerator random(key.data(), qsizetype(key.size()));
    QByteArray data = seeds[size_t(random.bounded(int(seeds.size())))];
    for (int i = random.bounded(1, 4); i > 0; --i)
        mutate(data, random);
    return data;
}

enum class Outcome { declined, decoded, disagreed };

Outcome decodeAllWays(const QByteArray &data, DecodeThreadBudget &budget, const QString &path, bool wholePath)
{
    const QImage alone = JpegDcDecoder::decode(data, {1, 1024, &budget});
    const QImage split = JpegDcDecoder::decode(data, {4, 1024, &budget});
    // The verdict and the whole path's result are not checked: they run for the faults they may hit.
    static_cast<void>(JpegIntegrity::check(data));
    if (wholePath) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size()) {
            file.close();
            static_cast<void>(ImageDecoding::decode(path, MediaType::image, QSize(160, 160), ContentMode::aspectFill,
                                                    ImageResizeMode::fast));
        }
    }
    if (alone.isNull() != split.isNull() || alone != split)
        return Outcome::disagreed;
    return alone.isNull() ? Outcome::declined : Outcome::decoded;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // libjpeg's complaints about every damaged case would bury the report.
    QLoggingCategory::setFilterRules(u"qt.*=false"_s);
    QCommandLineParser parser;
    const QCommandLineOption seedOption(u"seed"_s, u"Seed of the cases (default: a random one)."_s, u"S"_s);
    const QCommandLineOption firstOption(u"first"_s, u"Number of the first case."_s, u"N"_s, u"0"_s);
    const QCommandLineOption iterationsOption(u"iterations"_s, u"Cases to run at most."_s, u"N"_s, u"1000000000"_s);
    const QCommandLineOption secondsOption(u"seconds"_s, u"Stop after this long."_s, u"S"_s, u"60"_s);
    parser.addOptions({seedOption, firstOption, iterationsOption, secondsOption});
    parser.addHelpOption();
    parser.process(app);
    currentSeed = parser.isSet(seedOption) ? parser.value(seedOption).toUInt() : QRandomGenerator::system()->generate();
    const qint64 first = parser.value(firstOption).toLongLong();
    const qint64 iterations = parser.value(iterationsOption).toLongLong();
    const QDeadlineTimer deadline(qint64(parser.value(secondsOption).toDouble() * 1000));
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(reportCase);
#endif
    std::printf("fuzz_jpegdc: seed %u\n", currentSeed);
    std::fflush(stdout);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"case.jpg"_s);
    const std::vector<QByteArray> seeds = seedFiles();
    DecodeThreadBudget budget(3);
    const CaseWatchdog watchdog;
    qint64 done = 0;
    qint64 decoded = 0;
    for (currentCase = first; done < iterations && !deadline.hasExpired(); ++currentCase, ++done) {
        const QByteArray data = caseData(seeds, currentSeed, currentCase);
        const Outcome outcome = decodeAllWays(data, budget, path, currentCase % 16 == 0);
        if (outcome == Outcome::disagreed) {
            std::fprintf(stderr, "fuzz_jpegdc: one thread and several disagree\n");
            reportCase();
            return 1;
        }
        decoded += outcome == Outcome::decoded ? 1 : 0;
    }
    std::printf("fuzz_jpegdc: %lld cases from %lld (%lld decoded from DC values), nothing found\n", qlonglong(done),
                qlonglong(first), qlonglong(decoded));
    return 0;
}
