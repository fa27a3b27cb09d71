// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/metadata/XmpPacketReader.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QXmlStreamReader>

#include <optional>

using namespace Qt::StringLiterals;

namespace tavrino {

namespace {

// Turns an XMP packet into the few text fields the image reader needs, in one forward pass over
// the XML. read() trims the padding and runs Parser, which flattens the top-level RDF properties
// into a list; firstText() then picks fields from it. The parser's methods recurse through
// structs, arrays and qualified values while sharing one stream reader, and on success each leaves
// it at the end of the element it was called on. A violation sets a shared flag that unwinds the
// recursion and discards the whole packet, so no partial result comes out.
const QString rdfNamespace = u"http://www.w3.org/1999/02/22-rdf-syntax-ns#"_s;
const QString xmlNamespace = u"http://www.w3.org/XML/1998/namespace"_s;
const QString xmpNamespace = u"http://ns.adobe.com/xap/1.0/"_s;
const QString exifNamespace = u"http://ns.adobe.com/exif/1.0/"_s;
const QString photoshopNamespace = u"http://ns.adobe.com/photoshop/1.0/"_s;

// Far deeper than any writer nests; a hostile packet cannot recurse without bound.
constexpr int maximumDepth = 48;

// Namespace and local name identify a property whatever prefix the writer chose; the qualified
// name keeps the prefix and serves only the motion photo lookup.
struct Property
{
    QString namespaceUri;
    QString qualifiedName;
    QString localName;
    QString text;
};

// `simple` is false when the text merely names a kind, such as type="Struct", and holds no real
// value. readArray() uses it to decide whether items can be joined.
struct Value
{
    QString text;
    bool simple = true;
};

class Parser
{
public:
    // fromRawData does not copy, so the bytes behind `packet` must stay alive and unchanged for as
    // long as the parser is in use.
    explicit Parser(QByteArrayView packet) : m_xml(QByteArray::fromRawData(packet.data(), packet.size())) {}

    std::optional<QList<Property>> parse()
    {
        QList<Property> topLevel;
        // Shared by all top-level descriptions, so a property repeated in a second rdf:Description
        // fails the packet just as one repeated within the first.
        QSet<QString> seen;
        while (!m_failed && !m_xml.atEnd()) {
            if (m_xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (isRdf(u"Description") && m_insideRdf) {
                readStruct(0, topLevel, seen);
            } else if (isRdf(u"RDF")) {
                // Wrappers such as x:xmpmeta come before this element and are passed over. Once
                // the flag is set, an element that is neither rdf:Description nor rdf:RDF fails
                // the packet.
                m_insideRdf = true;
            } else if (m_insideRdf) {
                fail();
            }
        }
        // Malformed or truncated XML also ends the loop, and the properties gathered up to there
        // are dropped.
        if (m_failed || m_xml.hasError())
            return std::nullopt;
        return topLevel;
    }

    QString motionPhotoItemLength() const { return m_motionPhotoItemLength; }

private:
    bool isRdf(QStringView name) const { return m_xml.namespaceUri() == rdfNamespace && m_xml.name() == name; }

    // Only sets the flag; callers must still return or leave their loop. The reading loops test it
    // before taking the next token.
    void fail() { m_failed = true; }

    // The fields of a struct or description node, from the current start element's attributes
    // and child elements, up to its end element. Adds them to `properties`; with `value`, an
    // rdf:value in the node is taken as the value it qualifies.
    void readStruct(int depth, QList<Property> &properties, QSet<QString> &seen,
                    std::optional<QString> *value = nullptr)
    {
        if (depth > maximumDepth) {
            fail();
            return;
        }
        // `properties` may already hold fields of earlier descriptions; the index lets the motion
        // photo check see this node's fields alone.
        const qsizetype first = properties.size();
        const auto add = [&](Property property) {
            // The separator keeps namespace and name from running together. Attributes and child
            // elements go through the same check, so a property given in both forms is a
            // duplicate.
            const QString key = property.namespaceUri + u'\n' + property.localName;
            if (seen.contains(key)) {
                fail();
                return;
            }
            seen.insert(key);
            properties.append(std::move(property));
        };
        // Attributes belong to the current token, so they are handled before nextChild() moves the
        // reader on.
        for (const QXmlStreamAttribute &attribute : m_xml.attributes()) {
            if (value && attribute.namespaceUri() == rdfNamespace && attribute.name() == u"value"_s)
                *value = attribute.value().toString();
            // Names such as rdf:about and xml:lang are syntax, not properties.
            if (attribute.namespaceUri() == rdfNamespace || attribute.namespaceUri() == xmlNamespace)
                continue;
            add({attribute.namespaceUri().toString(), attribute.qualifiedName().toString(), attribute.name().toString(),
                 attribute.value().toString()});
        }
        while (nextChild()) {
            // Must precede the namespace test below, which fails any other rdf element here, and
            // rdf:value too when the caller passed no `value`.
            if (value && isRdf(u"value")) {
                *value = readProperty(depth + 1).text;
                continue;
            }
            if (m_xml.namespaceUri() == rdfNamespace) {
                fail();
                break;
            }
            // The names are copied now because readProperty() advances the reader to the
            // property's end, where they could no longer be taken from the start element.
            Property property{
                m_xml.namespaceUri().toString(), m_xml.qualifiedName().toString(), m_xml.name().toString(), {}};
            property.text = readProperty(depth + 1).text;
            add(std::move(property));
        }
        noteMotionPhotoItem(properties.mid(first));
    }

    // The Google container directory lists the embedded clip as an item with its length.
    void noteMotionPhotoItem(const QList<Property> &fields)
    {
        // The first item that qualifies wins; later ones are ignored.
        if (!m_motionPhotoItemLength.isNull())
            return;
        const auto field = [&](QStringView name) -> std::optional<QString> {
            for (const Property &property : fields) {
                if (property.qualifiedName == name)
                    return property.text;
            }
            return std::nullopt;
        };
        // A node without the field gives an empty optional, which also compares unequal, so
        // ordinary structs leave here.
        if (field(u"Item:Semantic") != u"MotionPhoto"_s)
            return;
        const std::optional<QString> length = field(u"Item:Length");
        bool ok = false;
        // Text that is no number or overflows converts to 0 with `ok` false, so "abc" and "0" are
        // both ignored, while "2450000" is kept as text.
        if (length && length->toLongLong(&ok) > 0 && ok)
            m_motionPhotoItemLength = *length;
    }

    // The value of the property element that is the current start element, up to its end.
    Value readProperty(int depth)
    {
        if (depth > maximumDepth) {
            fail();
            return {};
        }
        const QXmlStreamAttributes attributes = m_xml.attributes();
        bool fieldAttributes = false;
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.namespaceUri() != rdfNamespace && attribute.namespaceUri() != xmlNamespace)
                fieldAttributes = true;
        }
        // Attributes outside the rdf and xml namespaces are shorthand for struct fields. A
        // directory item carrying Item:Semantic and Item:Length as attributes takes this path:
        // readStruct() notes its length, and only the struct marker is returned.
        if (attributes.value(rdfNamespace, u"parseType"_s) == u"Resource"_s || fieldAttributes) {
            QList<Property> fields;
            QSet<QString> seen;
            readStruct(depth, fields, seen);
            return structValue();
        }
        // The URI in the attribute is the value, so the element itself must have no content.
        if (attributes.hasAttribute(rdfNamespace, u"resource"_s)) {
            const QString resource = attributes.value(rdfNamespace, u"resource"_s).toString();
            skipEmptyElement();
            return {resource, true};
        }
        QString text;
        std::optional<Value> nested;
        while (!m_failed && !m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            // Nested readers consume their own end elements, so this one closes the property
            // itself.
            if (token == QXmlStreamReader::EndElement)
                break;
            if (token == QXmlStreamReader::Characters) {
                if (nested && !m_xml.isWhitespace())
                    fail();
                // The reader may deliver one text in several pieces, for instance around a
                // comment, so they are appended.
                text += m_xml.text();
            } else if (token == QXmlStreamReader::StartElement) {
                // A property holds either text or a single container. White space around the
                // container is tolerated and dropped at the return below.
                if (nested || !text.trimmed().isEmpty()) {
                    fail();
                } else if (isRdf(u"Bag") || isRdf(u"Seq") || isRdf(u"Alt")) {
                    nested = readArray(depth + 1);
                } else if (isRdf(u"Description")) {
                    nested = readDescriptionValue(depth + 1);
                } else {
                    fail();
                }
            }
        }
        return nested ? *nested : Value{text, true};
    }

    Value structValue() const { return {u"type=\"Struct\""_s, false}; }

    // Moves to the next child element of the current element; false at its end. Only white space
    // may stand between the children.
    bool nextChild()
    {
        while (!m_failed && !m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::EndElement)
                return false;
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::Characters && !m_xml.isWhitespace())
                fail();
        }
        // Reached after a failure or at the end of broken input. Callers just see no more
        // children; parse() then refuses the packet.
        return false;
    }

    void skipEmptyElement()
    {
        if (nextChild())
            fail();
    }

    // A nested description is a struct, or a value with qualifiers when it holds rdf:value.
    Value readDescriptionValue(int depth)
    {
        QList<Property> fields;
        QSet<QString> seen;
        std::optional<QString> value;
        // The fields themselves are thrown away. Reading them still moves the reader to the end
        // element, checks for duplicates and notes a motion photo item.
        readStruct(depth, fields, seen, &value);
        if (value)
            return {*value, true};
        return structValue();
    }

    // rdf:Bag, rdf:Seq or rdf:Alt: simple items are joined as exiv2 shows them; an array of
    // structs or arrays shows only its kind.
    Value readArray(int depth)
    {
        // Copied before nextChild() moves the reader away from the array's start element.
        const QString kind = m_xml.name().toString();
        QStringList items;
        QMap<QString, QString> byLanguage;
        bool simple = true;
        bool languages = false;
        while (nextChild()) {
            if (!isRdf(u"li")) {
                fail();
                break;
            }
            // Has to be read before readProperty() leaves the item's start element.
            const QString language = m_xml.attributes().value(xmlNamespace, u"lang"_s).toString();
            const Value item = readProperty(depth + 1);
            // One struct or array among the items is enough to reduce the whole array to its kind,
            // for example type="Seq".
            simple = simple && item.simple;
            if (!language.isEmpty()) {
                languages = true;
                byLanguage.insert(language, item.text);
            }
            items.append(item.text);
        }
        if (!simple)
            return {u"type=\"%1\""_s.arg(kind), false};
        // The default language comes first and the rest follow in key order, as QMap sorts them.
        // Items de "Hallo" and x-default "Hello" give: lang="x-default" Hello, lang="de" Hallo.
        if (kind == u"Alt"_s && languages) {
            QStringList shown;
            if (auto fallback = byLanguage.constFind(u"x-default"_s); fallback != byLanguage.cend())
                shown.append(u"lang=\"x-default\" "_s + *fallback);
            for (auto it = byLanguage.cbegin(); it != byLanguage.cend(); ++it) {
                if (it.key() != u"x-default"_s)
                    shown.append(u"lang=\"%1\" %2"_s.arg(it.key(), it.value()));
            }
            return {shown.join(u", "_s), true};
        }
        return {items.join(u", "_s), true};
    }

    QXmlStreamReader m_xml;
    bool m_failed = false;
    bool m_insideRdf = false;
    QString m_motionPhotoItemLength;
};

QString firstText(const QList<Property> &properties, const QString &namespaceUri, QStringView localName)
{
    for (const Property &property : properties) {
        // An empty `namespaceUri` accepts the name in any namespace; otherwise both must match.
        // The first match in document order is returned, even if its text is empty.
        if (property.localName == localName && (namespaceUri.isEmpty() || property.namespaceUri == namespaceUri))
            return property.text.trimmed();
    }
    return {};
}

} // namespace

XmpFields XmpPacketReader::read(QByteArrayView packet)
{
    // Writers pad the packet; trailing NULs are no XML.
    while (!packet.isEmpty()
           && (packet.back() == '\0' || packet.back() == ' ' || packet.back() == '\n' || packet.back() == '\r'
               || packet.back() == '\t'))
        packet.chop(1);
    if (packet.isEmpty())
        return {};
    Parser parser(packet);
    const std::optional<QList<Property>> properties = parser.parse();
    // A refused packet looks the same to the caller as an empty one: no field is set.
    if (!properties)
        return {};
    XmpFields fields;
    fields.rating = firstText(*properties, xmpNamespace, u"Rating");
    fields.createDate = firstText(*properties, xmpNamespace, u"CreateDate");
    fields.dateTimeOriginal = firstText(*properties, exifNamespace, u"DateTimeOriginal");
    fields.gpsLatitude = firstText(*properties, exifNamespace, u"GPSLatitude");
    fields.gpsLongitude = firstText(*properties, exifNamespace, u"GPSLongitude");
    fields.photoshopDateCreated = firstText(*properties, photoshopNamespace, u"DateCreated");
    // These names are looked up without regard to their namespace, unlike the ones above.
    fields.projectionType = firstText(*properties, {}, u"ProjectionType");
    fields.usePanoramaViewer = firstText(*properties, {}, u"UsePanoramaViewer");
    fields.microVideo = firstText(*properties, {}, u"MicroVideo");
    fields.microVideoOffset = firstText(*properties, {}, u"MicroVideoOffset");
    // Cannot come from the property list: the item sits inside an array of structs, whose text
    // shows only its kind. The parser recorded the length on its way through, so this is valid
    // only after parse().
    fields.motionPhotoItemLength = parser.motionPhotoItemLength();
    return fields;
}

} // namespace tavrino
