// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner reads XMP with its own packet reader and JPEG headers without exiv2's image layer.
// These tests hold both to what exiv2 and its XMP toolkit read from the same bytes, which is what
// the index was built from before.
#include "platform/photos/decoding/JpegHeader.h"
#include "platform/photos/metadata/XmpPacketReader.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <unistd.h>

using namespace tavrino;
using namespace Qt::StringLiterals;

namespace {

QString toolkitText(const Exiv2::XmpData &xmp, const char *key)
{
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    return it == xmp.end() ? QString() : QString::fromStdString(it->toString()).trimmed();
}

// The first property of that name directly under a schema, whatever its namespace.
QString toolkitProperty(const Exiv2::XmpData &xmp, const std::string &name)
{
    for (const auto &datum : xmp) {
        if (datum.tagName() == name)
            return QString::fromStdString(datum.toString()).trimmed();
    }
    return {};
}

QString toolkitMotionPhotoLength(const Exiv2::XmpData &xmp)
{
    const std::string suffix = "Item:Semantic";
    for (const auto &datum : xmp) {
        const std::string key = datum.key();
        if (key.size() < suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0
            || datum.toString() != "MotionPhoto") {
            continue;
        }
        const std::string lengthKey = key.substr(0, key.size() - suffix.size()) + "Item:Length";
        for (const auto &other : xmp) {
            bool ok = false;
            if (other.key() == lengthKey && QString::fromStdString(other.toString()).toLongLong(&ok) > 0 && ok)
                return QString::fromStdString(other.toString());
        }
    }
    return {};
}

// What the index took from a packet when exiv2's XMP toolkit parsed it.
XmpFields toolkitFields(const QByteArray &packet)
{
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, packet.toStdString()) != 0)
        return {};
    XmpFields fields;
    fields.rating = toolkitText(xmp, "Xmp.xmp.Rating");
    fields.dateTimeOriginal = toolkitText(xmp, "Xmp.exif.DateTimeOriginal");
    fields.photoshopDateCreated = toolkitText(xmp, "Xmp.photoshop.DateCreated");
    fields.createDate = toolkitText(xmp, "Xmp.xmp.CreateDate");
    fields.gpsLatitude = toolkitText(xmp, "Xmp.exif.GPSLatitude");
    fields.gpsLongitude = toolkitText(xmp, "Xmp.exif.GPSLongitude");
    fields.projectionType = toolkitProperty(xmp, "ProjectionType");
    fields.usePanoramaViewer = toolkitProperty(xmp, "UsePanoramaViewer");
    fields.microVideo = toolkitProperty(xmp, "MicroVideo");
    fields.microVideoOffset = toolkitProperty(xmp, "MicroVideoOffset");
    fields.motionPhotoItemLength = toolkitMotionPhotoLength(xmp);
    return fields;
}

QByteArray packet(const QByteArray &description, const QByteArray &namespaces = {})
{
    return R"(<?xpacket begin="﻿" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:exif="http://ns.adobe.com/exif/1.0/"
    xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
    xmlns:GPano="http://ns.google.com/photos/1.0/panorama/"
    xmlns:GCamera="http://ns.google.com/photos/1.0/camera/"
    xmlns:Container="http://ns.google.com/photos/1.0/container/"
    xmlns:Item="http://ns.google.com/photos/1.0/container/item/"
    xmlns:mwg-rs="http://www.metadataworkinggroup.com/schemas/regions/"
    xmlns:stArea="http://ns.adobe.com/xmp/sType/Area#"
    xmlns:stDim="http://ns.adobe.com/xap/1.0/sType/Dimensions#"
    xmlns:dc="http://purl.org/dc/elements/1.1/" )"
        + namespaces + "\n" + description + R"(
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>)";
}

// Face regions as photo managers write them: a struct of an array of structs, several deep.
QByteArray regions(int count)
{
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        list += "<rdf:li><rdf:Description mwg-rs:Name=\"Person " + QByteArray::number(i)
            + "\" mwg-rs:Type=\"Face\"><mwg-rs:Area stArea:x=\"0.5\" stArea:y=\"0.4\" stArea:w=\"0.1\" "
              "stArea:h=\"0.2\" stArea:unit=\"normalized\"/></rdf:Description></rdf:li>\n";
    }
    return R"(><mwg-rs:Regions rdf:parseType="Resource"><mwg-rs:AppliedToDimensions stDim:w="4000" stDim:h="3000" stDim:unit="pixel"/><mwg-rs:RegionList><rdf:Bag>)"
        + list + "</rdf:Bag></mwg-rs:RegionList></mwg-rs:Regions>";
}

QByteArray motionPhotoDirectory(const QByteArray &semantic, const QByteArray &length)
{
    return R"(><Container:Directory><rdf:Seq>
  <rdf:li rdf:parseType="Resource"><Container:Item Item:Mime="image/jpeg" Item:Semantic="Primary" Item:Length="0"/></rdf:li>
  <rdf:li rdf:parseType="Resource"><Container:Item Item:Mime="video/mp4" Item:Semantic=")"
        + semantic + R"(" Item:Length=")" + length + R"("/></rdf:li>
 </rdf:Seq></Container:Directory>)";
}

QByteArray segment(quint8 marker, const QByteArray &payload)
{
    const int size = int(payload.size()) + 2;
    return QByteArray("\xFF") + char(marker) + char(size >> 8) + char(size & 0xFF) + payload;
}

QByteArray withSegmentsAfterStart(const QByteArray &jpeg, const QByteArray &segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

QByteArray xmpSegment(const QByteArray &xmpPacket)
{
    return segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/", 29) + xmpPacket);
}

// A one-chunk ICC segment whose profile declares `declared` bytes and holds `actual`.
QByteArray iccSegment(quint32 declared, int actual)
{
    QByteArray profile(actual, '\0');
    for (int i = 0; i < 4; ++i)
        profile[i] = char(declared >> (24 - 8 * i));
    return segment(0xE2, QByteArray("ICC_PROFILE", 12) + char(1) + char(1) + profile);
}

void compareFields(const XmpFields &fields, const XmpFields &expected)
{
    QCOMPARE(fields.rating, expected.rating);
    QCOMPARE(fields.dateTimeOriginal, expected.dateTimeOriginal);
    QCOMPARE(fields.photoshopDateCreated, expected.photoshopDateCreated);
    QCOMPARE(fields.createDate, expected.createDate);
    QCOMPARE(fields.gpsLatitude, expected.gpsLatitude);
    QCOMPARE(fields.gpsLongitude, expected.gpsLongitude);
    // Only whether a projection is named counts; a struct shows as exiv2's type marker.
    QCOMPARE(fields.projectionType.isEmpty(), expected.projectionType.isEmpty());
    QCOMPARE(fields.usePanoramaViewer, expected.usePanoramaViewer);
    QCOMPARE(fields.microVideo, expected.microVideo);
    QCOMPARE(fields.microVideoOffset, expected.microVideoOffset);
    QCOMPARE(fields.motionPhotoItemLength, expected.motionPhotoItemLength);
}

} // namespace

class XmpPacketReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesTheXmpToolkit_data();
    void matchesTheXmpToolkit();
    void hostileNestingIsRefused();
    void jpegHeaderMatchesExiv2_data();
    void jpegHeaderMatchesExiv2();

private:
    QTemporaryDir m_dir;
};

void XmpPacketReaderTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Exiv2::XmpParser::initialize();
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
}

void XmpPacketReaderTest::matchesTheXmpToolkit_data()
{
    QTest::addColumn<QByteArray>("xmpPacket");
    QTest::addColumn<bool>("hasFields");

    QTest::newRow("rating attribute") << packet(R"(xmp:Rating="5">)") << true;
    QTest::newRow("rating element, spaced") << packet(R"(><xmp:Rating>  5 </xmp:Rating>)") << true;
    QTest::newRow("rating under another prefix")
        << packet(R"(xap:Rating="5">)", R"(xmlns:xap="http://ns.adobe.com/xap/1.0/")") << true;
    QTest::newRow("rating in a foreign namespace")
        << packet(R"(my:Rating="5">)", R"(xmlns:my="http://example.com/ns/")") << false;
    QTest::newRow("rating as an array") << packet(R"(><xmp:Rating><rdf:Seq><rdf:li>5</rdf:li></rdf:Seq></xmp:Rating>)")
                                        << true;
    QTest::newRow("rating as a resource") << packet(R"(><xmp:Rating rdf:resource="5"/>)") << true;
    QTest::newRow("rating with a qualifier") << packet(
        R"(><xmp:Rating><rdf:Description><rdf:value>5</rdf:value><dc:source>Kamera</dc:source></rdf:Description></xmp:Rating>)")
                                             << true;
    QTest::newRow("dates") << packet(R"(exif:DateTimeOriginal="2019-07-14T18:30:05+02:00"
        photoshop:DateCreated="2019-07-14T18:30:05" xmp:CreateDate="2019-07-14">)")
                           << true;
    QTest::newRow("dates as elements") << packet(
        R"(><photoshop:DateCreated>2019-07-14T18:30</photoshop:DateCreated><xmp:CreateDate>2020-01-01T00:00:00Z</xmp:CreateDate>)")
                                       << true;
    QTest::newRow("position") << packet(R"(exif:GPSLatitude="52,31.2N" exif:GPSLongitude="13,24.3E">)") << true;
    QTest::newRow("face regions with rating") << packet(R"(xmp:Rating="4")" + regions(3)) << true;
    QTest::newRow("title in languages") << packet(
        R"(xmp:Rating="5"><dc:title><rdf:Alt><rdf:li xml:lang="x-default">Strand</rdf:li><rdf:li xml:lang="de-DE">Strand</rdf:li></rdf:Alt></dc:title>)")
                                        << true;
    QTest::newRow("keywords") << packet(
        R"(><dc:subject><rdf:Bag><rdf:li>Urlaub</rdf:li><rdf:li>Meer</rdf:li></rdf:Bag></dc:subject>)")
                              << false;
    QTest::newRow("panorama attributes") << packet(
        R"(GPano:ProjectionType="equirectangular" GPano:UsePanoramaViewer="True">)")
                                         << true;
    QTest::newRow("panorama elements") << packet(
        R"(><GPano:UsePanoramaViewer>true</GPano:UsePanoramaViewer><GPano:ProjectionType>cylindrical</GPano:ProjectionType>)")
                                       << true;
    QTest::newRow("projection as a struct")
        << packet(R"(><GPano:ProjectionType rdf:parseType="Resource"><dc:type>x</dc:type></GPano:ProjectionType>)")
        << true;
    QTest::newRow("projection as an empty array")
        << packet(R"(><GPano:ProjectionType><rdf:Bag/></GPano:ProjectionType>)") << false;
    QTest::newRow("micro video") << packet(R"(GCamera:MicroVideo="1" GCamera:MicroVideoOffset="123456">)") << true;
    QTest::newRow("motion photo directory")
        << packet(R"(GCamera:MotionPhoto="1")" + motionPhotoDirectory("MotionPhoto", "4242")) << true;
    QTest::newRow("motion photo without a length") << packet(">" + motionPhotoDirectory("MotionPhoto", "")) << false;
    QTest::newRow("other semantic") << packet(">" + motionPhotoDirectory("Depth", "4242")) << false;
    QTest::newRow("two descriptions") << packet(
        R"(xmp:Rating="5"></rdf:Description><rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/" exif:DateTimeOriginal="2018-02-03T04:05:06">)")
                                      << true;
    QTest::newRow("padded with NULs") << packet(R"(xmp:Rating="5">)") + QByteArray(200, '\0') << true;
    QTest::newRow("padded with spaces") << packet(R"(xmp:Rating="5">)") + QByteArray(2048, ' ') << true;
    QTest::newRow("no wrapper") << QByteArray(
        R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="5"/></rdf:RDF>)")
                                << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("unclosed element") << packet(R"(><xmp:Rating>5</xmp:Ratin>)") << false;
    QTest::newRow("cut off") << packet(R"(xmp:Rating="5">)").left(700) << false;
    QTest::newRow("undeclared prefix") << packet(R"(xmp:Rating="5" nope:Thing="1">)") << false;
    QTest::newRow("property named twice") << packet(R"(xmp:Rating="5"><xmp:Rating>1</xmp:Rating>)") << false;
    QTest::newRow("not xml") << QByteArray("Rating=5") << false;
    // A JPEG segment holds at most 64 KB: a packet filling it with regions still gives its rating.
    QByteArray huge = packet(R"(xmp:Rating="5")" + regions(320));
    QVERIFY(huge.size() > 60000 && huge.size() < 65500);
    QTest::newRow("huge") << huge << true;
}

void XmpPacketReaderTest::matchesTheXmpToolkit()
{
    QFETCH(QByteArray, xmpPacket);
    QFETCH(bool, hasFields);

    const XmpFields fields = XmpPacketReader::read(xmpPacket);
    compareFields(fields, toolkitFields(xmpPacket));
    if (QTest::currentTestFailed())
        return;
    // Guards the table itself: a case meant to carry fields must not pass by both giving none.
    QCOMPARE(fields != XmpFields(), hasFields);
}

void XmpPacketReaderTest::hostileNestingIsRefused()
{
    // Thousands of nested structs: refused as a whole, without recursing through all of them.
    QByteArray nested;
    for (int i = 0; i < 5000; ++i)
        nested += "<dc:x rdf:parseType=\"Resource\">";
    for (int i = 0; i < 5000; ++i)
        nested += "</dc:x>";
    QCOMPARE(XmpPacketReader::read(packet(R"(xmp:Rating="5">)" + nested)), XmpFields());
}

void XmpPacketReaderTest::jpegHeaderMatchesExiv2_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readDirectly");

    const QString plainPath = m_dir.filePath(u"plain.jpg"_s);
    media::JpegTags tags;
    tags.dateTimeOriginal = QDateTime(QDate(2021, 6, 1), QTime(9, 30));
    tags.make = u"Kamera"_s;
    tags.rating = 5;
    tags.panoramaProjection = u"equirectangular"_s;
    tags.orientation = 6;
    QVERIFY(media::writeJpeg(plainPath, QSize(320, 200), tags));
    QFile file(plainPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray tagged = file.readAll();
    const QByteArray otherXmp = xmpSegment(packet(R"(xmp:Rating="1">)"));

    QTest::newRow("as written") << tagged << true;
    QTest::newRow("comment and padding") << withSegmentsAfterStart(tagged, segment(0xFE, "Urlaub") + "\xFF\xFF")
                                         << true;
    const qsizetype tables = tagged.indexOf("\xFF\xDB");
    QVERIFY(tables > 0);
    QTest::newRow("a second XMP segment is ignored") << tagged.left(tables) + otherXmp + tagged.mid(tables) << true;
    QTest::newRow("XMP before EXIF wins") << withSegmentsAfterStart(tagged, otherXmp) << true;
    QTest::newRow("a good ICC profile") << withSegmentsAfterStart(tagged, iccSegment(128, 128)) << true;
    QTest::newRow("an ICC profile that claims too much")
        << withSegmentsAfterStart(tagged, iccSegment(4096, 128)) << false;
    QTest::newRow("a segment longer than the file")
        << tagged.left(2) + segment(0xE5, QByteArray(100, 'x')).left(60) << false;
    QTest::newRow("cut inside the EXIF segment") << tagged.left(40) << false;
    QTest::newRow("no start marker") << tagged.mid(2) << false;
}

void XmpPacketReaderTest::jpegHeaderMatchesExiv2()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readDirectly);

    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + u".jpg"_s);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(out.write(bytes), bytes.size());
    out.close();

    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const std::optional<JpegHeader::Segments> segments = JpegHeader::read(fd);
    ::close(fd);
    QCOMPARE(segments.has_value(), readDirectly);
    if (!segments)
        return;

    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    QCOMPARE(segments->width, image->pixelWidth());
    QCOMPARE(segments->height, image->pixelHeight());
    compareFields(XmpPacketReader::read(segments->xmpPacket),
                  toolkitFields(QByteArray::fromStdString(image->xmpPacket())));
    if (QTest::currentTestFailed())
        return;
    Exiv2::ExifData exif;
    Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(segments->exif.constData()),
                              uint32_t(segments->exif.size()));
    QCOMPARE(exif.count(), image->exifData().count());
    for (const Exiv2::Exifdatum &datum : image->exifData()) {
        const auto it = exif.findKey(Exiv2::ExifKey(datum.key()));
        QVERIFY2(it != exif.end(), datum.key().c_str());
        QCOMPARE(it->toString(), datum.toString());
    }
    QVERIFY(segments->bytesRead <= bytes.size());
}

TAVRINO_GUI_TEST_MAIN(XmpPacketReaderTest)
#include "tst_xmppacketreader.moc"
