// SPDX-License-Identifier: GPL-3.0-or-later
// Matching one library change against the items of open editors on the GUI thread: 3,000
// observed assets against a change of 20,000 files that touches none of them (the worst case,
// every identifier looked at), for the change alone and through three availability stores
// observing as three open editors do (target: well under one frame, 16 ms, in all).
#include "MedianTime.h"

#include "loading/MediaAvailabilityStore.h"
#include "platform/photos/PhotoLibraryChange.h"
#include "platform/system/Scheduler.h"
#include "support/FakePhotoLibrary.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <vector>

using namespace tavrino;

namespace {

QStringList identifiers(const char *folder, int count)
{
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(QString::asprintf("%s/IMG_%05d.jpg", folder, i));
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int observedCount = 3000;
    constexpr int changeCount = 20000;
    const QStringList observed = identifiers("Urlaub", observedCount);
    const QSet<QString> observedSet(observed.cbegin(), observed.cend());
    const QStringList files = identifiers("Import", changeCount);
    const PhotoLibraryChange change{files, {}, files, files, false};

    bool touched = false;
    const double listMs = bench::medianMs(
        21, [&] { return change.touches(observed); }, touched);
    std::printf("%s\n",
                qPrintable(QString::asprintf("touches, %d observed (list) x %d changed: %.2f ms median (touched: %d)",
                                             observedCount, changeCount, listMs, int(touched))));
    const double setMs = bench::medianMs(
        21, [&] { return change.touchesAnyOf(observedSet); }, touched);
    std::printf(
        "%s\n",
        qPrintable(QString::asprintf("touchesAnyOf, %d observed (set) x %d changed: %.2f ms median (touched: %d)",
                                     observedCount, changeCount, setMs, int(touched))));

    FakePhotoLibrary library(Scheduler::system());
    std::vector<std::unique_ptr<MediaAvailabilityStore>> editors;
    for (int i = 0; i < 3; ++i) {
        editors.push_back(std::make_unique<MediaAvailabilityStore>(library, nullptr));
        editors.back()->startObserving(observed);
    }
    const double storesMs = bench::medianMs(
        21,
        [&] {
            library.injectChange(change);
            return false;
        },
        touched);
    std::printf("%s\n",
                qPrintable(QString::asprintf(
                    "one change through 3 observing availability stores: %.2f ms median (target < 16 ms)", storesMs)));
    return 0;
}
