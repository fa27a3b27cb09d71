// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the photo index: the first scan of 10,000 photo files, the rescan of the unchanged
// tree, and a query for 80 day ranges with a media filter over a synthetic 100,000-asset index.
#include "media-writer/MediaWriter.h"
#include "platform/photos/index/LibraryScanner.h"
#include "platform/photos/index/PhotoIndex.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace tavrino;

namespace {

void print(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// One tagged photo, copied with a different date into every file: the scanner reads each file
// in full as it would a camera's, without the benchmark spending minutes on encoding.
bool writeTree(const QString &root, int count)
{
    const QString templatePath = root + QStringLiteral("/../template.jpg");
    media::JpegTags tags;
    tags.dateTimeOriginal = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    tags.offsetTimeOriginalMinutes = 60;
    tags.make = QStringLiteral("Kamera");
    tags.lensModel = QStringLiteral("Objektiv 24-70");
    tags.gps = media::GeoPosition{52.52, 13.405};
    tags.rating = 3;
    if (!media::writeJpeg(templatePath, QSize(640, 480), tags))
        return false;
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const QByteArray stamp("2001:01:01 00:00:00");
    for (int i = 0; i < count; ++i) {
        const QString dir = root + QStringLiteral("/Ordner %1").arg(i / 100);
        QDir().mkpath(dir);
        QByteArray copy = bytes;
        const QDateTime taken = QDateTime(QDate(2014, 1, 1), QTime(0, 0)).addSecs(qint64(i) * 9973);
        copy.replace(stamp, taken.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1());
        QFile out(dir + QStringLiteral("/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')));
        if (!out.open(QIODevice::WriteOnly) || out.write(copy) != copy.size())
            return false;
    }
    return true;
}

IndexRecord syntheticRecord(int i)
{
    IndexRecord record;
    record.dir = QStringLiteral("Ordner %1").arg(i / 500);
    record.name = QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0'));
    record.id = record.dir + QLatin1Char('/') + record.name;
    record.size = 3'000'000;
    record.mtimeNs = qint64(i) * 1'000'000'000;
    record.metadata.mediaType = i % 10 == 0 ? MediaType::video : MediaType::image;
    record.metadata.format = QStringLiteral("jpeg");
    // Spread over ten years, about 27 a day.
    record.metadata.creationDate = QDateTime(QDate(2014, 1, 1), QTime(0, 0), Qt::UTC).addSecs(qint64(i) * 3156);
    record.metadata.favorite = i % 17 == 0;
    record.metadata.pixelWidth = 4032;
    record.metadata.pixelHeight = 3024;
    record.firstSeenMs = 0;
    return record;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir work;
    const QString root = work.path() + QStringLiteral("/library");
    QDir().mkpath(root);
    constexpr int fileCount = 10000;
    print(QStringLiteral("Writing %1 photo files ...").arg(fileCount));
    if (!writeTree(root, fileCount)) {
        print(QStringLiteral("could not write the fixture tree"));
        return 1;
    }

    {
        std::unique_ptr<PhotoIndex> index = PhotoIndex::open(work.path() + QStringLiteral("/scan.sqlite"), root);
        QElapsedTimer timer;
        timer.start();
        const LibraryScanner::Outcome first = LibraryScanner::scan(root, *index, 0, {});
        const double firstSeconds = double(timer.nsecsElapsed()) / 1e9;
        print(QString::asprintf("first scan: %d files in %.2f s = %.0f files/s (%d threads)", first.examined, firstSeconds,
            first.examined / firstSeconds, QThread::idealThreadCount()));
        timer.restart();
        const LibraryScanner::Outcome again = LibraryScanner::scan(root, *index, 0, {});
        print(QString::asprintf("rescan, unchanged: %.3f s (%d files read, %s)", double(timer.nsecsElapsed()) / 1e9,
            again.examined, again.change.isEmpty() ? "no change" : "CHANGED"));
    }

    {
        std::unique_ptr<PhotoIndex> index = PhotoIndex::open(work.path() + QStringLiteral("/synthetic.sqlite"), root);
        constexpr int assetCount = 100000;
        PhotoIndex::Update update;
        update.upserts.reserve(assetCount);
        for (int i = 0; i < assetCount; ++i)
            update.upserts.append(syntheticRecord(i));
        QElapsedTimer timer;
        timer.start();
        if (!index->apply(update))
            qFatal("cannot write the synthetic index");
        print(QString::asprintf("synthetic index: %d assets written in %.2f s", assetCount, double(timer.nsecsElapsed()) / 1e9));

        // Eight days around each of ten years' holidays: what a seasonal playlist asks for.
        QList<DateRange> ranges;
        for (int year = 2014; year < 2024; ++year) {
            for (int day = 0; day < 8; ++day) {
                const QDateTime start = QDateTime(QDate(year, 12, 20).addDays(day), QTime(0, 0), Qt::UTC);
                ranges.append({start, start.addDays(1)});
            }
        }
        AssetFilter filter;
        filter.mediaTypes = {MediaType::image};
        constexpr int runs = 20;
        qsizetype found = 0;
        QList<double> times;
        for (int run = 0; run < runs; ++run) {
            timer.restart();
            found = index->inDateRanges(ranges, filter).size();
            times.append(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        print(QString::asprintf("80 day ranges, images only, over %d assets: %lld found, median %.2f ms, worst %.2f ms",
            assetCount, qlonglong(found), times.at(runs / 2), times.last()));
    }
    return 0;
}
