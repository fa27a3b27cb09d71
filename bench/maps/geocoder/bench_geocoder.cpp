// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the offline geocoder: reading the compiled-in place index in the thread pool (and how
// long the GUI thread is held meanwhile), and single lookups at random points on land and sea.

#include "platform/maps/OfflineGeocoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

using namespace tavrino;

namespace {

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    OfflineGeocoder geocoder;
    QElapsedTimer total;
    total.start();
    QFuture<OfflineGeocoder::Loaded> loading = geocoder.load();
    const qint64 callNs = total.nsecsElapsed();

    // The event loop keeps turning while the index loads; its longest gap shows whether the GUI
    // thread was ever held.
    qint64 longestGapNs = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, gap.nsecsElapsed());
        gap.restart();
    });
    ticker.start();
    QFutureWatcher<OfflineGeocoder::Loaded> watcher;
    QObject::connect(&watcher, &QFutureWatcher<OfflineGeocoder::Loaded>::finished, &app, &QCoreApplication::quit);
    watcher.setFuture(loading);
    app.exec();
    const qint64 loadNs = total.nsecsElapsed();

    const OfflineGeocoder::Loaded loaded = loading.result();
    if (!loaded.index) {
        out << "index failed to load: " << loaded.error << Qt::endl;
        return 1;
    }

    QRandomGenerator random(20240331);
    const auto measure = [&](const char *label, auto point) {
        constexpr int count = 20000;
        std::vector<qint64> durations;
        durations.reserve(count);
        int found = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i) {
            const GeoCoordinate at = point();
            const qint64 before = timer.nsecsElapsed();
            found += OfflineGeocoder::lookup(loaded, at).status == ReverseGeocoding::Result::Status::found ? 1 : 0;
            durations.push_back(timer.nsecsElapsed() - before);
        }
        std::sort(durations.begin(), durations.end());
        qint64 sum = 0;
        for (qint64 duration : durations)
            sum += duration;
        // The worst single lookup mostly measures the machine's other load; the 99th percentile
        // is the figure to hold against the target.
        out << QString::asprintf("lookup %-16s mean %.4f ms   p99 %.4f ms   worst %.4f ms   named %d of %d\n", label,
                                 milliseconds(sum) / count, milliseconds(durations[count * 99 / 100]),
                                 milliseconds(durations.back()), found, count);
    };

    out << QString::asprintf("places in index                 %d\n", loaded.index->placeCount());
    out << QString::asprintf("index load (thread pool)        %.1f ms   (target < 300 ms)\n", milliseconds(loadNs));
    out << QString::asprintf("GUI thread in load()            %.3f ms\n", milliseconds(callNs));
    out << QString::asprintf("longest event-loop gap          %.1f ms\n", milliseconds(longestGapNs));
    // Central Europe is the densest part of the data: the most candidates per lookup.
    measure("central Europe", [&] { return GeoCoordinate{45.0 + random.bounded(10.0), 5.0 + random.bounded(15.0)}; });
    measure("anywhere", [&] { return GeoCoordinate{random.bounded(180.0) - 90.0, random.bounded(360.0) - 180.0}; });
    measure("near the poles", [&] { return GeoCoordinate{89.0 + random.bounded(1.0), random.bounded(360.0) - 180.0}; });
    out << "(target per lookup < 1 ms)" << Qt::endl;
    return 0;
}
