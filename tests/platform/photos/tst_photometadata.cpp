// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/decoding/ContentSniffer.h"
#include "platform/photos/metadata/CreationDateParser.h"
#include "platform/photos/metadata/MediaProbe.h"
#include "platform/photos/metadata/VideoMetadataReader.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tavrino;

namespace {

// Builds the expected instants of the date tests in UTC, so they don't depend on the zone a test
// runs in.
QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

} // namespace

// Checks the readers that turn raw metadata and file headers into dates, places and media kinds.
// Most tests are tables of inputs with the expected result, and malformed input must come back as
// no value instead of a guess. An invalid QDateTime in a table stands for a rejected date.
class PhotoMetadataTest : public QObject
{
    Q_OBJECT

private slots:
    void exifDatesHonourOffsetAndZone_data();
    void exifDatesHonourOffsetAndZone();
    void isoDatesParseOrAreRejected_data();
    void isoDatesParseOrAreRejected();
    void iso6709LocationsParseOrAreRejected_data();
    void iso6709LocationsParseOrAreRejected();
    void contentDecidesTheKind_data();
    void contentDecidesTheKind();
    void vanishedFileIsNoMedia();
};

// An offset in the data wins over the zone; without a usable one the time is read as local time in
// the zone of the row.
void PhotoMetadataTest::exifDatesHonourOffsetAndZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("subSeconds");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QDateTime>("expected");

    const QByteArray berlin("Europe/Berlin");
    // Chile moves its clocks forward at midnight: 00:00-00:59 of that day never happens.
    const QByteArray santiago("America/Santiago");
    QTest::newRow("offset") << berlin << "2024:05:01 12:00:00"
                            << ""
                            << "+02:00" << utc(2024, 5, 1, 10, 0);
    // A negative offset is behind UTC, so it is added: 12:00 plus 5:30 is 17:30.
    QTest::newRow("negative offset") << berlin << "2024:05:01 12:00:00"
                                     << ""
                                     << "-05:30" << utc(2024, 5, 1, 17, 30);
    // Berlin is one hour ahead of UTC in January and two in July, so 08:00 becomes 07:00 here and
    // 06:00 in the next row.
    QTest::newRow("local winter") << berlin << "2024:01:15 08:00:00"
                                  << ""
                                  << "" << utc(2024, 1, 15, 7, 0);
    QTest::newRow("local summer") << berlin << "2024:07:15 08:00:00"
                                  << ""
                                  << "" << utc(2024, 7, 15, 6, 0);
    // Clocks jump from 02:00 to 03:00 that night. The missing 02:30 is read with the offset from
    // before the jump, +01:00, which gives 01:30 UTC, or 03:30 on the summer clock.
    QTest::newRow("skipped hour") << berlin << "2024:03:31 02:30:00"
                                  << ""
                                  << "" << utc(2024, 3, 31, 1, 30);
    // 02:30 happens twice that night, at 00:30 UTC in summer time and at 01:30 UTC in standard
    // time. The later one is expected.
    QTest::newRow("repeated hour reads as standard time") << berlin << "2024:10:27 02:30:00"
                                                          << ""
                                                          << "" << utc(2024, 10, 27, 1, 30);
    // Read with the offset from before the jump, -04:00, so 00:30 becomes 04:30 UTC. The date
    // needs care because its midnight doesn't exist, so a start of day can't be taken for granted.
    QTest::newRow("skipped midnight") << santiago << "2023:09:03 00:30:00"
                                      << ""
                                      << "" << utc(2023, 9, 3, 4, 30);
    // The first minute after the gap already has the summer offset of -03:00: 01:00 becomes 04:00
    // UTC.
    QTest::newRow("midnight after the gap") << santiago << "2023:09:03 01:00:00"
                                            << ""
                                            << "" << utc(2023, 9, 3, 4, 0);
    // The digits are a decimal fraction, not a count of milliseconds. The leading zero counts:
    // "075" is 0.075 s, or 75 ms.
    QTest::newRow("sub-seconds") << berlin << "2024:05:01 12:00:00"
                                 << "075"
                                 << "Z" << utc(2024, 5, 1, 12, 0, 0, 75);
    // Digits beyond milliseconds are cut off: 0.123456 s becomes 123 ms.
    QTest::newRow("long sub-seconds") << berlin << "2024:05:01 12:00:00"
                                      << "123456"
                                      << "+00:00" << utc(2024, 5, 1, 12, 0, 0, 123);
    // A broken offset doesn't cost the whole date; the time falls back to Berlin winter time,
    // 08:00 to 07:00 UTC.
    QTest::newRow("malformed offset is ignored") << berlin << "2024:01:15 08:00:00"
                                                 << ""
                                                 << "+2h" << utc(2024, 1, 15, 7, 0);
    QTest::newRow("zeroed") << berlin << "0000:00:00 00:00:00"
                            << ""
                            << "" << QDateTime();
    QTest::newRow("year 0") << berlin << "0000:05:01 12:00:00"
                            << ""
                            << "" << QDateTime();
    QTest::newRow("month 13") << berlin << "2024:13:01 12:00:00"
                              << ""
                              << "" << QDateTime();
    // An impossible day must not roll over to 1 May.
    QTest::newRow("31 April") << berlin << "2024:04:31 12:00:00"
                              << ""
                              << "" << QDateTime();
    // Hour 24 is rejected, not read as midnight of the next day.
    QTest::newRow("hour 24") << berlin << "2024:04:01 24:00:00"
                             << ""
                             << "" << QDateTime();
    // The range applies to the instant in UTC, not just to the written date: 14 hours later it is
    // 13:59:59 on 1 January 10000.
    QTest::newRow("pushed past year 9999 by its offset") << berlin << "9999:12:31 23:59:59"
                                                         << ""
                                                         << "-14:00" << QDateTime();
    // Fourteen hours earlier lies before the first day of year 1.
    QTest::newRow("pushed before year 1 by its offset") << berlin << "0001:01:01 00:00:00"
                                                        << ""
                                                        << "+14:00" << QDateTime();
    // Santiago is three hours behind UTC in December, so this ends up at 02:59:59 in year 10000.
    // In Berlin the same text would still fall within 9999, which is why this row uses the other
    // zone.
    QTest::newRow("local clock past year 9999") << santiago << "9999:12:31 23:59:59"
                                                << ""
                                                << "" << QDateTime();
    QTest::newRow("last instant of year 9999") << berlin << "9999:12:31 23:59:59"
                                               << ""
                                               << "Z" << utc(9999, 12, 31, 23, 59, 59);
    // Spaces between the colons are how EXIF writes an unknown date.
    QTest::newRow("blank") << berlin << "    :  :     :  :  "
                           << ""
                           << "" << QDateTime();
    QTest::newRow("empty") << berlin << ""
                           << ""
                           << "" << QDateTime();
}

void PhotoMetadataTest::exifDatesHonourOffsetAndZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, dateTime);
    QFETCH(QString, subSeconds);
    QFETCH(QString, offset);
    QFETCH(QDateTime, expected);
    // Has to be in effect before parsing, since a text without an offset is read in the zone of
    // the process.
    test::ScopedTimeZone scoped(zone);
    const std::optional<QDateTime> parsed = CreationDateParser::fromExif(dateTime, subSeconds, offset);
    // No value and an invalid date both become an invalid QDateTime, which equals the expected one
    // of the rejected rows. Valid dates compare as instants, whatever zone the parser returned
    // them in.
    QCOMPARE(parsed.value_or(QDateTime()), expected);
}

void PhotoMetadataTest::isoDatesParseOrAreRejected_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");

    QTest::newRow("offset with colon") << "2024-05-01T12:00:00+02:00" << utc(2024, 5, 1, 10, 0);
    QTest::newRow("offset without colon") << "2024-05-01T12:00:00+0200" << utc(2024, 5, 1, 10, 0);
    QTest::newRow("zulu with fraction") << "2024-05-01T12:00:00.500000Z" << utc(2024, 5, 1, 12, 0, 0, 500);
    QTest::newRow("no seconds") << "2024-05-01T12:00+01:00" << utc(2024, 5, 1, 11, 0);
    // Without an offset the time is local. The test sets no zone itself, so this row and the next
    // one hold where the process runs one hour ahead of UTC in January.
    QTest::newRow("local") << "2024-01-15T08:00:00" << utc(2024, 1, 15, 7, 0);
    // Local midnight of the 15th is 23:00 UTC on the 14th, so the UTC date is a day earlier than
    // the text.
    QTest::newRow("date only is local midnight") << "2024-01-15" << utc(2024, 1, 14, 23, 0);
    QTest::newRow("offset too large") << "2024-05-01T12:00:00+15:00" << QDateTime();
    QTest::newRow("impossible day") << "2023-02-29T12:00:00Z" << QDateTime();
    QTest::newRow("year 0") << "0000-01-01T00:00:00Z" << QDateTime();
    // Two hours later is 01:00 on 1 January 10000, outside the range although the written year is
    // 9999.
    QTest::newRow("pushed past year 9999 by its offset") << "9999-12-31T23:00:00-02:00" << QDateTime();
    QTest::newRow("text") << "gestern" << QDateTime();
}

void PhotoMetadataTest::isoDatesParseOrAreRejected()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QCOMPARE(CreationDateParser::fromIso8601(text).value_or(QDateTime()), expected);
}

void PhotoMetadataTest::iso6709LocationsParseOrAreRejected_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");

    // The third number is the altitude; it must neither break the parse nor end up in the
    // longitude.
    QTest::newRow("apple with altitude") << "+52.5200+013.4050+034.000/" << true << 52.52 << 13.405;
    QTest::newRow("south west") << "-33.8568-070.6483/" << true << -33.8568 << -70.6483;
    QTest::newRow("short longitude") << "+48.1+11.5/" << true << 48.1 << 11.5;
    QTest::newRow("latitude out of range") << "+95.0000+013.0000/" << false << 0.0 << 0.0;
    // ISO 6709 also allows degrees and minutes run together, here 52° 30.00'. That form is
    // rejected; read as plain degrees, 5230 would be far out of range.
    QTest::newRow("degrees and minutes form") << "+5230.00+01324.30/" << false << 0.0 << 0.0;
    QTest::newRow("garbage") << "here" << false << 0.0 << 0.0;
    QTest::newRow("empty") << "" << false << 0.0 << 0.0;
}

void PhotoMetadataTest::iso6709LocationsParseOrAreRejected()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<GeoCoordinate> parsed = VideoMetadataReader::parseIso6709(text);
    QCOMPARE(parsed.has_value(), valid);
    // For rejected texts the coordinates in the table are mere fillers and are not compared.
    if (parsed) {
        QTEST(parsed->latitude, "latitude");
        QTEST(parsed->longitude, "longitude");
    }
}

void PhotoMetadataTest::contentDecidesTheKind_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<MediaType>("type");
    QTest::addColumn<QString>("format");

    QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE1", 4) << MediaType::image << "jpeg";
    QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1A\n", 8) << MediaType::image << "png";
    // The length is given because the header starts with zero bytes, where a plain C string would
    // end. The literal is split after \x18 because the f of "ftyp" is a hex digit and would be
    // taken into the escape.
    QTest::newRow("heic") << QByteArray("\0\0\0\x18"
                                        "ftypheic",
                                        12)
                          << MediaType::image << "heif";
    // Same container layout as the HEIC row; the four letters after "ftyp" alone decide between
    // image formats and video.
    QTest::newRow("avif") << QByteArray("\0\0\0\x18"
                                        "ftypavif",
                                        12)
                          << MediaType::image << "avif";
    QTest::newRow("mp4") << QByteArray("\0\0\0\x18"
                                       "ftypisom",
                                       12)
                         << MediaType::video << "mp4";
    // The brand is four characters long, so "qt" is padded with two spaces, and they count towards
    // the 12 bytes.
    QTest::newRow("quicktime") << QByteArray("\0\0\0\x14"
                                             "ftypqt  ",
                                             12)
                               << MediaType::video << "quicktime";
    QTest::newRow("matroska") << QByteArray("\x1A\x45\xDF\xA3", 4) << MediaType::video << "matroska";
    QTest::newRow("xmp sidecar") << QByteArray("<?xpacket begin") << MediaType::unknown << "";
    // These are the first two bytes of the JPEG row above, but on their own they are not enough to
    // call it an image.
    QTest::newRow("too short") << QByteArray("\xFF\xD8", 2) << MediaType::unknown << "";
    QTest::newRow("empty") << QByteArray() << MediaType::unknown << "";
}

void PhotoMetadataTest::contentDecidesTheKind()
{
    QFETCH(QByteArray, header);
    const ContentSniffer::Kind kind = ContentSniffer::classify(header);
    QTEST(kind.mediaType, "type");
    QTEST(kind.format, "format");
}

void PhotoMetadataTest::vanishedFileIsNoMedia()
{
    // A file listed by the scan and gone before it is read counts as no media, not as an error.
    QTemporaryDir dir;
    test::FixtureTree tree(dir.path());
    const QString path = tree.photo(QStringLiteral("a.jpg"));
    // Shows that the photo is readable at first, so the failing probe below can only come from its
    // removal.
    QVERIFY(MediaProbe::probe(path));
    QVERIFY(QFile::remove(path));
    QVERIFY(!MediaProbe::probe(path));
}

TAVRINO_GUI_TEST_MAIN(PhotoMetadataTest)
#include "tst_photometadata.moc"
