// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the photo index: the first scan of 10,000 photo files with and without XMP against
// exiv2's command line reading the same files in 8 processes, the rescan of the unchanged tree
// against listing and stat-ing it, and a query for 80 day ranges with a media filter over a
// synthetic 100,000-asset index. Scan figures are medians of several runs side by side with their
// anchor, so the ratio holds on a busy machine where the times do not.
#include "BenchTiming.h"
#include "media-writer/MediaWriter.h"
#include "platform/photos/index/LibraryScanner.h"
#include "platform/photos/index/PhotoIndex.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeZone>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tavrino;
using namespace tavrino::bench;

namespace {

// One tagged photo, copied with a different date into every file: the scanner reads each file
// in full as it would a camera's, without the benchmark spending minutes on encoding. With `xmp`
// the photo also carries the XMP a photo manager writes (rating, creation date, position).
bool writeTree(const QString &root, int count, bool xmp)
{
    const QString templatePath = root + QStringLiteral(".template.jpg");
    media::JpegTags tags;
    tags.dateTimeOriginal = QDateTime(QDate(2001, 1, 1), QTime(0, 0));
    tags.offsetTimeOriginalMinutes = 60;
    tags.make = QStringLiteral("Kamera");
    tags.lensModel = QStringLiteral("Objektiv 24-70");
    tags.gps = media::GeoPosition{52.52, 13.405};
    if (xmp) {
        tags.rating = 3;
        tags.xmpCreateDate = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone(3600));
        tags.xmpGps = media::GeoPosition{52.52, 13.405};
    }
    QDir().mkpath(root);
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

// The same files read by exiv2's command line in 8 processes of 200 files each.
double exivCommandLineSeconds(const QString &root)
{
    const QByteArray command = "cd '" + QFile::encodeName(root)
        + "' && find . -type f -print0 | xargs -0 -P8 -n 200 exiv2 -pa >/dev/null 2>&1";
    QElapsedTimer timer;
    timer.start();
    if (std::system(command.constData()) != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

// Listing and stat-ing the tree and keeping what a rescan compares, with nothing else around it.
struct ListedFile
{
    std::string path;
    qint64 size = 0;
    qint64 mtimeNs = 0;
};

void listTree(int fd, const std::string &dir, std::vector<ListedFile> &files)
{
    DIR *stream = fdopendir(fd);
    if (!stream) {
        close(fd);
        return;
    }
    std::vector<std::string> subdirectories;
    while (dirent *entry = readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info
        {
        };
        if (fstatat(dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            subdirectories.emplace_back(entry->d_name);
        else if (S_ISREG(info.st_mode))
            files.push_back({dir + '/' + entry->d_name, qint64(info.st_size),
                             qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec});
    }
    for (const std::string &name : subdirectories) {
        const int child = openat(dirfd(stream), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0)
            listTree(child, dir + '/' + name, files);
    }
    closedir(stream);
}

std::size_t listAndStat(const QString &root)
{
    std::vector<ListedFile> files;
    const int fd = open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        listTree(fd, {}, files);
    return files.size();
}

// First scans into fresh indexes, each next to a run of the exiv2 anchor.
void compareFirstScan(const QString &work, const QString &root, const char *label)
{
    constexpr int runs = 3;
    std::vector<double> ours;
    std::vector<double> anchor;
    int examined = 0;
    for (int run = 0; run < runs; ++run) {
        const QString indexPath = work + QStringLiteral("/first-%1-%2.sqlite").arg(QLatin1String(label)).arg(run);
        std::unique_ptr<PhotoIndex> index = PhotoIndex::open(indexPath, root);
        ours.push_back(secondsOf([&] { examined = LibraryScanner::scan(root, *index, 0, {}).examined; }));
        anchor.push_back(exivCommandLineSeconds(root));
    }
    const double oursMedian = median(ours);
    const double anchorMedian = median(anchor);
    if (anchorMedian < 0) {
        print(QString::asprintf("first scan, %s: %d files in %.2f s (exiv2 command line not available)", label,
                                examined, oursMedian));
        return;
    }
    print(QString::asprintf("first scan, %s: %d files in %.2f s, exiv2 -pa in 8 processes %.2f s, ratio %.2f "
                            "(target <= 1)",
                            label, examined, oursMedian, anchorMedian, oursMedian / anchorMedian));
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
    printLoadAverage();
    QTemporaryDir work;
    const QString root = work.path() + QStringLiteral("/library");
    const QString plainRoot = work.path() + QStringLiteral("/library-without-xmp");
    constexpr int fileCount = 10000;
    print(QStringLiteral("Writing 2 x %1 photo files ...").arg(fileCount));
    if (!writeTree(root, fileCount, true) || !writeTree(plainRoot, fileCount, false)) {
        print(QStringLiteral("could not write the fixture tree"));
        return 1;
    }

    compareFirstScan(work.path(), root, "with XMP");
    compareFirstScan(work.path(), plainRoot, "without XMP");

    {
        std::unique_ptr<PhotoIndex> index = PhotoIndex::open(work.path() + QStringLiteral("/scan.sqlite"), root);
        if (!LibraryScanner::scan(root, *index, 0, {}).written) {
            print(QStringLiteral("the first scan failed"));
            return 1;
        }
        constexpr int runs = 7;
        std::vector<double> ours;
        std::vector<double> anchor;
        bool changed = false;
        std::size_t listed = 0;
        for (int run = 0; run < runs; ++run) {
            ours.push_back(
                secondsOf([&] { changed = !LibraryScanner::scan(root, *index, 0, {}).change.isEmpty() || changed; }));
            anchor.push_back(secondsOf([&] { listed = listAndStat(root); }));
        }
        print(QString::asprintf("rescan, unchanged: %.1f ms (%s), listing and stat-ing %zu files %.1f ms, ratio %.2f "
                                "(target <= 2)",
                                median(ours) * 1e3, changed ? "CHANGED" : "no change", listed, median(anchor) * 1e3,
                                median(ours) / median(anchor)));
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
        print(QString::asprintf("synthetic index: %d assets written in %.2f s", assetCount,
                                double(timer.nsecsElapsed()) / 1e9));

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
