// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaItem.h"
#include "model/PlaylistSettings.h"
#include "model/SeasonalRule.h"
#include "platform/store/PersistentModel.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

namespace tavrino {

class Clock;

// A named list of media items with its playback settings, optionally linked to an album or to
// a seasonal rule. Items are owned (removing the playlist removes them and the settings); their
// list keeps its stored sequence, while their position for playback is their `order`.
class Playlist : public tavrino::PersistentModel
{
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt WRITE setUpdatedAt NOTIFY updatedAtChanged)
    // The optional texts read as a string or undefined; undefined and null write none.
    Q_PROPERTY(QVariant referencedAlbumLocalIdentifier READ referencedAlbumLocalIdentifierValue WRITE
                   setReferencedAlbumLocalIdentifierValue NOTIFY referencedAlbumLocalIdentifierChanged)
    Q_PROPERTY(QVariant referencedAlbumTitle READ referencedAlbumTitleValue WRITE setReferencedAlbumTitleValue NOTIFY
                   referencedAlbumTitleChanged)
    Q_PROPERTY(QVariant seasonalRuleJSON READ seasonalRuleJSONValue WRITE setSeasonalRuleJSONValue NOTIFY
                   seasonalRuleJSONChanged)
    Q_PROPERTY(QVariant seasonalRuleDisplayName READ seasonalRuleDisplayNameValue WRITE setSeasonalRuleDisplayNameValue
                   NOTIFY seasonalRuleDisplayNameChanged)
    Q_PROPERTY(QList<tavrino::MediaItem *> itemsStorage READ items NOTIFY itemsStorageChanged)
    Q_PROPERTY(tavrino::PlaylistSettings *settingsStorage READ settingsStorage WRITE setSettingsStorage NOTIFY
                   settingsStorageChanged)

public:
    enum Attribute {
        Id,
        Name,
        CreatedAt,
        UpdatedAt,
        ReferencedAlbumLocalIdentifier,
        ReferencedAlbumTitle,
        SeasonalRuleJSON,
        SeasonalRuleDisplayName,
    };
    enum Relationship { ItemsStorage, SettingsStorage };

    // A new playlist with a new id, both dates read from the clock (createdAt first), the given
    // items and default settings.
    explicit Playlist(const QString &name, const QList<MediaItem *> &items = {}, const Clock &clock = defaultClock());
    // Every field given.
    Playlist(const QUuid &id, const QString &name, const QDateTime &createdAt, const QDateTime &updatedAt,
             const std::optional<QList<MediaItem *>> &items, PlaylistSettings *settings,
             const std::optional<QString> &referencedAlbumLocalIdentifier = std::nullopt,
             const std::optional<QString> &referencedAlbumTitle = std::nullopt,
             const std::optional<QString> &seasonalRuleJSON = std::nullopt,
             const std::optional<QString> &seasonalRuleDisplayName = std::nullopt);

    static const EntityDescription &entityDescription();

    QUuid id() const { return value(Id).toUuid(); }
    void setId(const QUuid &id) { setValue(Id, id); }
    QString name() const { return value(Name).toString(); }
    void setName(const QString &name) { setValue(Name, name); }
    QDateTime createdAt() const { return value(CreatedAt).toDateTime(); }
    void setCreatedAt(const QDateTime &createdAt) { setValue(CreatedAt, createdAt); }
    QDateTime updatedAt() const { return value(UpdatedAt).toDateTime(); }
    void setUpdatedAt(const QDateTime &updatedAt) { setValue(UpdatedAt, updatedAt); }

    std::optional<QString> referencedAlbumLocalIdentifier() const
    {
        return optionalText(ReferencedAlbumLocalIdentifier);
    }
    void setReferencedAlbumLocalIdentifier(const std::optional<QString> &identifier)
    {
        setOptionalText(ReferencedAlbumLocalIdentifier, identifier);
    }
    std::optional<QString> referencedAlbumTitle() const { return optionalText(ReferencedAlbumTitle); }
    void setReferencedAlbumTitle(const std::optional<QString> &title) { setOptionalText(ReferencedAlbumTitle, title); }
    std::optional<QString> seasonalRuleJSON() const { return optionalText(SeasonalRuleJSON); }
    void setSeasonalRuleJSON(const std::optional<QString> &json) { setOptionalText(SeasonalRuleJSON, json); }
    std::optional<QString> seasonalRuleDisplayName() const { return optionalText(SeasonalRuleDisplayName); }
    void setSeasonalRuleDisplayName(const std::optional<QString> &name)
    {
        setOptionalText(SeasonalRuleDisplayName, name);
    }

    // The stored list of items, none or a list, in stored sequence. A new list replaces the
    // relationship's contents; items appended come last.
    std::optional<QList<MediaItem *>> itemsStorage() const;
    void setItemsStorage(const std::optional<QList<MediaItem *>> &items);
    PlaylistSettings *settingsStorage() const;
    void setSettingsStorage(PlaylistSettings *settings);

    // The items in stored sequence, empty for none.
    QList<MediaItem *> items() const;
    // The settings, created with the defaults on first read when there are none.
    PlaylistSettings *settings();
    // The items in playback sequence: by order, ties in stored sequence.
    QList<MediaItem *> itemsByOrder() const;
    // The first of itemsByOrder(), null for none.
    MediaItem *firstItemByOrder() const;
    // None without an album link; else the trimmed title, "Album" when it is none or blank.
    std::optional<QString> albumDisplayName() const;

    // The rule decoded from seasonalRuleJSON, none when it is none or does not decode. Writing
    // stores the rule's JSON and then its display name, or none for both.
    std::optional<SeasonalRule> seasonalRule() const;
    void setSeasonalRule(const std::optional<SeasonalRule> &rule);

    QVariant referencedAlbumLocalIdentifierValue() const { return value(ReferencedAlbumLocalIdentifier); }
    void setReferencedAlbumLocalIdentifierValue(const QVariant &text)
    {
        setOptionalText(ReferencedAlbumLocalIdentifier, textOrNone(text));
    }
    QVariant referencedAlbumTitleValue() const { return value(ReferencedAlbumTitle); }
    void setReferencedAlbumTitleValue(const QVariant &text) { setOptionalText(ReferencedAlbumTitle, textOrNone(text)); }
    QVariant seasonalRuleJSONValue() const { return value(SeasonalRuleJSON); }
    void setSeasonalRuleJSONValue(const QVariant &text) { setOptionalText(SeasonalRuleJSON, textOrNone(text)); }
    QVariant seasonalRuleDisplayNameValue() const { return value(SeasonalRuleDisplayName); }
    void setSeasonalRuleDisplayNameValue(const QVariant &text)
    {
        setOptionalText(SeasonalRuleDisplayName, textOrNone(text));
    }

signals:
    void idChanged();
    void nameChanged();
    void createdAtChanged();
    void updatedAtChanged();
    void referencedAlbumLocalIdentifierChanged();
    void referencedAlbumTitleChanged();
    void seasonalRuleJSONChanged();
    void seasonalRuleDisplayNameChanged();
    void itemsStorageChanged();
    void settingsStorageChanged();

private:
    struct NewFields
    {
        PlaylistSettings *settings = nullptr;
        QDateTime createdAt;
        QDateTime updatedAt;
    };

    explicit Playlist(RowTag tag);
    Playlist(const NewFields &fields, const QString &name, const QList<MediaItem *> &items);
    static NewFields newFields(const Clock &clock);
    static const Clock &defaultClock();
    static std::optional<QString> textOrNone(const QVariant &text);
    std::optional<QString> optionalText(int attribute) const;
    void setOptionalText(int attribute, const std::optional<QString> &text);
};

} // namespace tavrino
