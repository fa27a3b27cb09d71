// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/ImageRelease.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace tavrino;

namespace {

// Where and whether the pixels of a picture were freed.
struct Freed
{
    std::atomic<QThread *> thread = nullptr;
    std::atomic<bool> done = false;
};

// A picture over pixels of our own, so that the moment and the thread of their release show.
QImage watchedImage(QSize size, std::vector<uchar> &pixels, Freed &freed)
{
    pixels.assign(std::size_t(size.width()) * std::size_t(size.height()) * 4, 0);
    return QImage(
        pixels.data(), size.width(), size.height(), size.width() * 4, QImage::Format_ARGB32,
        [](void *info) {
            auto *watched = static_cast<Freed *>(info);
            watched->thread = QThread::currentThread();
            watched->done = true;
        },
        &freed);
}

} // namespace

class ImageReleaseTest : public QObject
{
    Q_OBJECT

private slots:
    void freesWhereItsSizeSays_data();
    void freesWhereItsSizeSays();
    void aPictureHeldElsewhereStays();
};

void ImageReleaseTest::freesWhereItsSizeSays_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("onWorker");
    QTest::newRow("a decoded photo goes to the worker") << QSize(2208, 1242) << true;
    QTest::newRow("just at the bound goes to the worker") << QSize(512, 512) << true;
    QTest::newRow("a thumbnail is freed here") << QSize(160, 120) << false;
}

void ImageReleaseTest::freesWhereItsSizeSays()
{
    QFETCH(QSize, size);
    QFETCH(bool, onWorker);
    std::vector<uchar> pixels;
    Freed freed;
    releaseImageOffThread(watchedImage(size, pixels, freed));
    QTRY_VERIFY(freed.done);
    QCOMPARE(freed.thread.load() != QThread::currentThread(), onWorker);
}

void ImageReleaseTest::aPictureHeldElsewhereStays()
{
    std::vector<uchar> pixels;
    Freed freed;
    QImage kept = watchedImage(QSize(2208, 1242), pixels, freed);
    releaseImageOffThread(kept);
    // The worker drops its own reference only; the picture goes with the last one.
    QVERIFY(!freed.done);
    QCOMPARE(kept.pixel(0, 0), 0u);
    kept = QImage();
    QTRY_VERIFY(freed.done);
}

QTEST_GUILESS_MAIN(ImageReleaseTest)
#include "tst_imagerelease.moc"
