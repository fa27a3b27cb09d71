// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Playlist.h"

#include "platform/system/Clock.h"

#include <QStringDecoder>

#include <algorithm>

namespace tavrino {

namespace {

// Implements a playlist as typed accessors over the generic attribute and relationship slots of
// PersistentModel. The entity description fixes the slots, and the enums in the header index into
// it by position. A new playlist goes through a chain of delegating constructors that ends in the
// one writing every field through its setter. Items stay in stored sequence, and playback order is
// computed on demand from a copy. A seasonal rule is kept as JSON text with its display name
// beside it, and the two are written or cleared together.
QList<PersistentModel *> asModels(const QList<MediaItem *> &items)
{
    // Lists of different pointer types do not convert into each other, so the range constructor
    // upcasts each pointer into a new list. The items themselves are not copied.
    return QList<PersistentModel *>(items.begin(), items.end());
}

} // namespace

const EntityDescription &Playlist::entityDescription()
{
    // A function-local static is built once, on the first call, even when threads race for it;
    // later calls return the same object.
    static const EntityDescription description = [] {
        using Type = EntityDescription::Type;
        EntityDescription entity;
        entity.name = QStringLiteral("Playlist");
        // The sequence must match enum Attribute, since accessors pass the enumerator as an index:
        // SeasonalRuleJSON is 6 and addresses the seventh entry here. The last flag is true for
        // the four texts that the class reads as optional.
        entity.attributes = {
            {QStringLiteral("id"), Type::Uuid, {}, false},
            {QStringLiteral("name"), Type::Text, QString(QLatin1String("")), false},
            {QStringLiteral("createdAt"), Type::DateTime, {}, false},
            {QStringLiteral("updatedAt"), Type::DateTime, {}, false},
            {QStringLiteral("referencedAlbumLocalIdentifier"), Type::Text, {}, true},
            {QStringLiteral("referencedAlbumTitle"), Type::Text, {}, true},
            {QStringLiteral("seasonalRuleJSON"), Type::Text, {}, true},
            {QStringLiteral("seasonalRuleDisplayName"), Type::Text, {}, true},
        };
        // Indexed by enum Relationship in the same way: ItemsStorage is 0 and SettingsStorage is
        // 1. The last flag is true for the list and false for the single object.
        entity.relationships = {
            {QStringLiteral("itemsStorage"), QStringLiteral("MediaItem"), 0, true},
            {QStringLiteral("settingsStorage"), QStringLiteral("PlaylistSettings"), 0, false},
        };
        entity.loadEagerly = true;
        // Uses the tag constructor, so an object made for a row gets no fresh id, dates or
        // settings from this class.
        entity.createForRow = [] { return new Playlist(RowTag()); };
        return entity;
    }();
    return description;
}

const Clock &Playlist::defaultClock()
{
    return Clock::system();
}

Playlist::Playlist(RowTag tag) : PersistentModel(entityDescription(), tag) {}

// Separate statements fix the sequence; as constructor arguments, the two clock readings could be
// evaluated in either order.
Playlist::NewFields Playlist::newFields(const Clock &clock)
{
    // The settings come first, then the two clock readings, createdAt before updatedAt.
    NewFields fields;
    fields.settings = new PlaylistSettings;
    fields.createdAt = clock.now();
    fields.updatedAt = clock.now();
    return fields;
}

Playlist::Playlist(const QString &name, const QList<MediaItem *> &items, const Clock &clock)
    : Playlist(newFields(clock), name, items)
{
}

// Middle step of the chain: adds a random id and passes the prepared fields on. The album and rule
// texts fall to their nullopt defaults, so a new playlist has no link and no rule.
Playlist::Playlist(const NewFields &fields, const QString &name, const QList<MediaItem *> &items)
    : Playlist(QUuid::createUuid(), name, fields.createdAt, fields.updatedAt, items, fields.settings)
{
}

Playlist::Playlist(const QUuid &id, const QString &name, const QDateTime &createdAt, const QDateTime &updatedAt,
                   const std::optional<QList<MediaItem *>> &items, PlaylistSettings *settings,
                   const std::optional<QString> &referencedAlbumLocalIdentifier,
                   const std::optional<QString> &referencedAlbumTitle, const std::optional<QString> &seasonalRuleJSON,
                   const std::optional<QString> &seasonalRuleDisplayName)
    : PersistentModel(entityDescription())
{
    setId(id);
    setName(name);
    setCreatedAt(createdAt);
    setUpdatedAt(updatedAt);
    setItemsStorage(items);
    setSettingsStorage(settings);
    setReferencedAlbumLocalIdentifier(referencedAlbumLocalIdentifier);
    setReferencedAlbumTitle(referencedAlbumTitle);
    setSeasonalRuleJSON(seasonalRuleJSON);
    setSeasonalRuleDisplayName(seasonalRuleDisplayName);
}

// An undefined from QML arrives as an invalid variant and a null as a valid but null one, hence
// both tests. Other values go through toString(), so the number 5 becomes "5".
std::optional<QString> Playlist::textOrNone(const QVariant &text)
{
    if (!text.isValid() || text.isNull())
        return std::nullopt;
    return text.toString();
}

// Only an invalid variant means none; an empty string is a present value and comes back as such.
std::optional<QString> Playlist::optionalText(int attribute) const
{
    const QVariant &text = value(attribute);
    if (!text.isValid())
        return std::nullopt;
    return text.toString();
}

void Playlist::setOptionalText(int attribute, const std::optional<QString> &text)
{
    setValue(attribute, text ? QVariant(*text) : QVariant());
}

// Keeps nullopt (no list) apart from an empty list; items() merges the two.
std::optional<QList<MediaItem *>> Playlist::itemsStorage() const
{
    const auto objects = relatedObjects(ItemsStorage);
    if (!objects)
        return std::nullopt;
    QList<MediaItem *> items;
    items.reserve(objects->size());
    // static_cast does no check at run time. It relies on the description naming MediaItem as the
    // target of this relationship.
    for (PersistentModel *object : *objects)
        items.append(static_cast<MediaItem *>(object));
    return items;
}

void Playlist::setItemsStorage(const std::optional<QList<MediaItem *>> &items)
{
    setRelatedObjects(ItemsStorage, items ? std::optional(asModels(*items)) : std::nullopt);
}

PlaylistSettings *Playlist::settingsStorage() const
{
    return static_cast<PlaylistSettings *>(relatedObject(SettingsStorage));
}

void Playlist::setSettingsStorage(PlaylistSettings *settings)
{
    setRelatedObject(SettingsStorage, settings);
}

QList<MediaItem *> Playlist::items() const
{
    return itemsStorage().value_or(QList<MediaItem *>());
}

PlaylistSettings *Playlist::settings()
{
    // A read here can change the model, which is why the method is not const. Use
    // settingsStorage() to look without creating anything.
    if (PlaylistSettings *existing = settingsStorage())
        return existing;
    auto *created = new PlaylistSettings;
    setSettingsStorage(created);
    return created;
}

QList<MediaItem *> Playlist::itemsByOrder() const
{
    QList<MediaItem *> sorted = items();
    // Sorts a copy, so the stored sequence is untouched. The stable sort keeps ties in place:
    // items A, B, C with orders 2, 0, 2 come out as B, A, C.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const MediaItem *a, const MediaItem *b) { return a->order() < b->order(); });
    return sorted;
}

MediaItem *Playlist::firstItemByOrder() const
{
    const QList<MediaItem *> sorted = itemsByOrder();
    return sorted.isEmpty() ? nullptr : sorted.first();
}

std::optional<QString> Playlist::albumDisplayName() const
{
    // The identifier alone decides whether there is a link, and a title without one is ignored.
    // With a link, "  Rome " gives "Rome" and "   " gives "Album".
    if (!referencedAlbumLocalIdentifier())
        return std::nullopt;
    const QString title = referencedAlbumTitle().value_or(QString()).trimmed();
    return title.isEmpty() ? QStringLiteral("Album") : title;
}

std::optional<SeasonalRule> Playlist::seasonalRule() const
{
    const std::optional<QString> json = seasonalRuleJSON();
    if (!json)
        return std::nullopt;
    // Parsed again on each call; nothing is cached, so a change to the stored text shows at once.
    return SeasonalRule::fromJson(json->toUtf8());
}

void Playlist::setSeasonalRule(const std::optional<SeasonalRule> &rule)
{
    if (rule) {
        const QByteArray utf8 = rule->toJson();
        // Stateless makes a multi-byte sequence cut off at the end count as an error instead of
        // being held back for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() returns a lazy object, and the conversion runs when it is assigned to the
        // QString. hasError() therefore means something only after this line.
        const QString text = decoder.decode(utf8);
        if (!utf8.isEmpty() && !decoder.hasError()) {
            setSeasonalRuleJSON(text);
            setSeasonalRuleDisplayName(rule->displayName);
            return;
        }
    }
    // Reached for no rule and for a rule whose JSON is empty or not valid UTF-8. Both texts are
    // cleared so that no display name outlives its rule.
    setSeasonalRuleJSON(std::nullopt);
    setSeasonalRuleDisplayName(std::nullopt);
}

} // namespace tavrino
