// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the loader waits for the photo library: interim reports are skipped, the first
// final report counts, and cancelling the load cancels the request at the library.
#include "LoaderHarness.h"
#include "loading/LibraryRequest.h"
#include "support/TestEnvironment.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace tavrino;
using test::LoaderHarness;

class LibraryRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void theFirstFinalReportCounts_data();
    void theFirstFinalReportCounts();
    void cancellingTheTokenCancelsTheRequest_data();
    void cancellingTheTokenCancelsTheRequest();
    void withoutALibraryNothingIsIssued();
};

void LibraryRequestTest::theFirstFinalReportCounts_data()
{
    // Each report in the order the library makes it; "~" marks a degraded one.
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<int>("expected");
    QTest::newRow("one final report") << QStringList{u"5"_s} << 5;
    QTest::newRow("degraded reports are skipped") << QStringList{u"~1"_s, u"~2"_s, u"3"_s} << 3;
    // The 4 settles the wait. Neither the final 5 nor the degraded 6 after it may replace the
    // result or its info.
    QTest::newRow("later reports do nothing") << QStringList{u"4"_s, u"5"_s, u"~6"_s} << 4;
}

// Feeds scripted reports to the handler and checks which one the awaiting code returns. For "~1",
// "~2", "3" the handler is called three times and the outcome is 3.
void LibraryRequestTest::theFirstFinalReportCounts()
{
    QFETCH(QStringList, reports);
    QFETCH(int, expected);
    LoaderHarness h;
    int issued = 0;
    // Reported inside the request call itself, the hardest case for a waiting coroutine.
    const auto outcome = h.run(awaitLibraryRequest<int>(&h.library, {}, [&](LibraryResultHandler<int> handler) {
        ++issued;
        for (const QString &report : std::as_const(reports)) {
            ImageResultInfo info;
            info.degraded = report.startsWith(u'~');
            handler(QString(report).remove(u'~').toInt(), info);
        }
        // The identifier is returned only after the reports were made, so the outcome has to pick
        // it up even though its result was already settled.
        return ImageRequestID(42);
    }));
    QCOMPARE(issued, 1);
    QCOMPARE(outcome.result, expected);
    QVERIFY(!outcome.info.degraded);
    QCOMPARE(outcome.requestID, std::optional<ImageRequestID>(42));
    // A request that ended by itself must not be cancelled afterwards.
    QCOMPARE(h.library.callCount(FakePhotoLibrary::Call::cancelImageRequest), 0);
}

void LibraryRequestTest::cancellingTheTokenCancelsTheRequest_data()
{
    QTest::addColumn<bool>("cancelledBefore");
    QTest::addColumn<bool>("cancelledDuring");
    QTest::newRow("runs to its end") << false << false;
    QTest::newRow("cancelled while it waits") << false << true;
    QTest::newRow("cancelled before it was issued") << true << false;
}

// Runs one image request that takes 1 s under a token that is cancelled early, midway or not at
// all, and compares what the waiting code and the library each saw.
void LibraryRequestTest::cancellingTheTokenCancelsTheRequest()
{
    QFETCH(bool, cancelledBefore);
    QFETCH(bool, cancelledDuring);
    const bool cancelled = cancelledBefore || cancelledDuring;
    LoaderHarness h;
    h.addPhoto(u"a.jpg"_s, QSize(400, 300));
    h.library.setScript(FakePhotoLibrary::RequestKind::image, {1s});
    const PhotoAsset asset = *h.library.fetchAsset(u"a.jpg"_s);
    CancelSource cancel;
    if (cancelledBefore)
        cancel.cancel();
    FakePhotoLibrary &library = h.library;
    const Duration started = h.now();
    // Started rather than run to its end, so that the test can move the clock to 100 ms and cancel
    // while the request is pending.
    auto outcome = h.start(
        awaitLibraryRequest<QImage>(&library, cancel.token(), [&](LibraryResultHandler<QImage> handler) {
            return library.requestImage(asset, QSize(40, 30), ContentMode::aspectFit, ImageRequestOptions{}, handler);
        }));
    h.scheduler.advance(100ms);
    if (cancelledDuring)
        cancel.cancel();
    h.settle([&] { return outcome->done; });
    QVERIFY(outcome->done);
    QCOMPARE(outcome->value.info.cancelled, cancelled);
    QCOMPARE(outcome->value.result.isNull(), cancelled);
    // Holds for the row cancelled beforehand as well: the request is still issued, gets its
    // identifier and is then cancelled through it.
    QVERIFY(outcome->value.requestID);
    // The library must see exactly one cancellation, for this very request, or none if the token
    // was left alone.
    QCOMPARE(h.library.cancelledRequests(),
             cancelled ? QList<ImageRequestID>{*outcome->value.requestID} : QList<ImageRequestID>{});
    QCOMPARE(h.library.pendingRequestCount(), 0);
    // A cancelled request ends at once, not when the library would have answered.
    QCOMPARE(outcome->endedAt - started < 1s, cancelled);
}

void LibraryRequestTest::withoutALibraryNothingIsIssued()
{
    LoaderHarness h;
    bool issued = false;
    // With a null library the issuing callback is never entered, and the wait ends with an empty
    // result and no identifier instead of hanging.
    const auto outcome = h.run(awaitLibraryRequest<QImage>(nullptr, {}, [&](LibraryResultHandler<QImage>) {
        issued = true;
        return ImageRequestID(1);
    }));
    QVERIFY(!issued);
    QVERIFY(outcome.result.isNull());
    QVERIFY(!outcome.requestID);
}

TAVRINO_TEST_MAIN(LibraryRequestTest)
#include "tst_libraryrequest.moc"
