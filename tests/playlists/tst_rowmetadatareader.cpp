// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/rows/RowMetadataReader.h"
#include "support/AssetBuilder.h"
#include "support/FakeClock.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeScheduler.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace tavrino;
using namespace tavrino::test;

class RowMetadataReaderTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows made in one turn share one query, and each finds its own asset in it.
    void readsOneTurnsRowsInOneQuery()
    {
        FakeClock clock;
        FakeScheduler scheduler{clock};
        FakePhotoLibrary library{scheduler};
        const QDateTime takenAt = QDateTime::fromString(u"2024-07-14T16:30:00Z"_s, Qt::ISODate);
        library.addAsset(AssetBuilder(u"located"_s).located(52.52, 13.405).created(takenAt));
        library.addAsset(AssetBuilder(u"favourite"_s).favorite().video(75));
        RowMetadataReader reader(library);

        const QList<QFuture<RowMetadataReader::Batch>> batches{reader.read(u"located"_s), reader.read(u"favourite"_s),
                                                               reader.read(u"missing"_s)};
        QTRY_VERIFY(std::all_of(batches.begin(), batches.end(), [](const auto &batch) { return batch.isFinished(); }));

        QCOMPARE(library.callCount(FakePhotoLibrary::Call::fetchAssets), 1);
        const RowMetadataReader::Batch batch = batches.first().result();
        QCOMPARE(batch.value(u"located"_s).metadata->creationDate.value_or(QDateTime()), takenAt);
        QVERIFY(batch.value(u"located"_s).metadata->hasLocation);
        QCOMPARE(batch.value(u"located"_s).coordinate->latitude, 52.52);
        QVERIFY(batch.value(u"favourite"_s).metadata->isFavorite);
        QCOMPARE(batch.value(u"favourite"_s).metadata->duration, 75.0);
        QVERIFY(!batch.value(u"favourite"_s).coordinate);
        QVERIFY(!batch.contains(u"missing"_s));

        // A later turn asks again: nothing is kept between batches.
        QFuture<RowMetadataReader::Batch> again = reader.read(u"located"_s);
        QTRY_VERIFY(again.isFinished());
        QCOMPARE(library.callCount(FakePhotoLibrary::Call::fetchAssets), 2);
    }

    // A reader that goes before its batch started ends the batch empty, so no row waits forever
    // and none reads a library that may be gone.
    void goingEndsThePendingBatch()
    {
        FakeClock clock;
        FakeScheduler scheduler{clock};
        FakePhotoLibrary library{scheduler};
        library.addAsset(AssetBuilder(u"a"_s));
        auto reader = std::make_unique<RowMetadataReader>(library);
        QFuture<RowMetadataReader::Batch> batch = reader->read(u"a"_s);
        reader.reset();
        QVERIFY(batch.isFinished());
        QVERIFY(batch.result().isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(library.callCount(FakePhotoLibrary::Call::fetchAssets), 0);
    }
};

QTEST_MAIN(RowMetadataReaderTest)
#include "tst_rowmetadatareader.moc"
