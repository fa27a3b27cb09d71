// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/AppMetadata.h"

#include "app/startup/AppLog.h"

#include <QRegularExpression>
#include <QVersionNumber>

namespace tavrino {

// Turns a map of build settings into checked application information and can list the settings
// that are not usable. Both load() and problems() read values through text(), which relies on
// infoString(), and test links and the support address with the same checks. A link or address
// that fails is logged and left empty by load(), and named in a German line by problems(). The
// form of the identifier and version is tested by problems() alone; load() takes them as they
// stand. The result for the build's own map is kept by main().
const QString AppMetadata::identifierKey = QStringLiteral("CFBundleIdentifier");
const QString AppMetadata::displayNameKey = QStringLiteral("CFBundleDisplayName");
const QString AppMetadata::nameKey = QStringLiteral("CFBundleName");
const QString AppMetadata::versionKey = QStringLiteral("CFBundleShortVersionString");
const QString AppMetadata::buildNumberKey = QStringLiteral("CFBundleVersion");
const QString AppMetadata::copyrightKey = QStringLiteral("NSHumanReadableCopyright");
const QString AppMetadata::homePageKey = QStringLiteral("TavrinoHomePage");
const QString AppMetadata::supportEmailKey = QStringLiteral("TavrinoSupportEmail");
const QString AppMetadata::privacyPageKey = QStringLiteral("TavrinoPrivacyPage");
const QString AppMetadata::updateFeedKey = QStringLiteral("TavrinoUpdateFeedURL");

namespace {

// A missing key yields an invalid variant, which infoString() turns into none, so absent values
// and values of an unusable type both come back as an empty string.
QString text(const QVariantMap &info, const QString &key)
{
    return AppMetadata::infoString(info.value(key)).value_or(QString());
}

// An unset link returns empty without a log line; one that is set but rejected is logged. Strict
// parsing keeps QUrl from repairing a malformed value, which would otherwise get past the check.
QUrl webLink(const QVariantMap &info, const QString &key)
{
    const QString value = text(info, key);
    if (value.isEmpty())
        return {};
    const QUrl url(value, QUrl::StrictMode);
    if (AppMetadata::isWebLink(url))
        return url;
    qCWarning(lcApp) << "Link setting" << key << "is not a web link, left out:" << value;
    return {};
}

} // namespace

AppMetadata AppMetadata::load(const QVariantMap &info)
{
    AppMetadata metadata;
    // The fallbacks apply when a key is missing or holds neither text nor a number. A display name
    // that is present but empty is taken as it is.
    metadata.appName = infoString(info.value(displayNameKey))
                           .value_or(infoString(info.value(nameKey)).value_or(QStringLiteral("Slideshow")));
    metadata.identifier = text(info, identifierKey);
    metadata.version = text(info, versionKey);
    metadata.buildNumber = text(info, buildNumberKey);
    metadata.copyright = text(info, copyrightKey);
    metadata.homePage = webLink(info, homePageKey);
    metadata.privacyPage = webLink(info, privacyPageKey);
    const QString support = text(info, supportEmailKey);
    if (isEmailAddress(support))
        metadata.supportAddress = support;
    else if (!support.isEmpty())
        qCWarning(lcApp) << "Support address is not an e-mail address, left out:" << support;
    const QString feed = text(info, updateFeedKey);
    if (!feed.isEmpty()) {
        // The same test as in webLink(), written out so that the log can say what a rejected feed
        // means for updates.
        const QUrl url(feed, QUrl::StrictMode);
        if (isWebLink(url))
            metadata.updateFeed = url;
        else
            qCWarning(lcApp) << "Update feed is not an https link, updates stay off:" << feed;
    }
    return metadata;
}

const AppMetadata &AppMetadata::main()
{
    // Loaded on the first call; the reference stays valid until the program ends.
    static const AppMetadata metadata = load(mainBundleInfo());
    return metadata;
}

std::optional<QString> AppMetadata::infoString(const QVariant &value)
{
    // The types are listed because QVariant would also convert others, such as a bool to "true". A
    // build number stored as the integer 42 becomes "42".
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toString();
    default:
        return std::nullopt;
    }
}

QStringList AppMetadata::problems(const QVariantMap &info)
{
    QStringList found;
    // A missing identifier reads as empty and fails the pattern, so it gets this line too.
    if (!isReverseDnsIdentifier(text(info, identifierKey)))
        found << QStringLiteral("Die Anwendungskennung ist keine umgekehrte Domain (etwa org.example.Tavrino).");
    if (text(info, displayNameKey).trimmed().isEmpty())
        found << QStringLiteral("Der Anzeigename fehlt.");
    qsizetype suffix = 0;
    const QString version = text(info, versionKey);
    // Parsing stops at the first character that does not belong to the number and stores its
    // position. For "1.2.3" that is 5, the full length; for "1.2-beta" it is 3 of 8, so the
    // version is reported. An empty text gives a null version.
    if (QVersionNumber::fromString(version, &suffix).isNull() || suffix != version.size())
        found << QStringLiteral("Die Versionsnummer besteht nicht nur aus Zahlen und Punkten.");
    if (text(info, buildNumberKey).isEmpty())
        found << QStringLiteral("Die Build-Nummer fehlt.");
    if (text(info, copyrightKey).trimmed().isEmpty())
        found << QStringLiteral("Der Copyright-Vermerk fehlt.");
    // The links may each be left out; one that is set must be usable.
    const auto isUnusableLink = [&info](const QString &key) {
        const QString value = text(info, key);
        return !value.isEmpty() && !isWebLink(QUrl(value, QUrl::StrictMode));
    };
    if (isUnusableLink(homePageKey))
        found << QStringLiteral("Die Homepage ist keine https-Adresse.");
    const QString support = text(info, supportEmailKey);
    if (!support.isEmpty() && !isEmailAddress(support))
        found << QStringLiteral("Die Support-Adresse ist keine E-Mail-Adresse.");
    if (isUnusableLink(privacyPageKey))
        found << QStringLiteral("Die Datenschutzseite ist keine https-Adresse.");
    if (isUnusableLink(updateFeedKey))
        found << QStringLiteral("Die Update-Adresse ist keine https-Adresse.");
    return found;
}

QUrl AppMetadata::supportMailto() const
{
    if (supportAddress.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The path is set in decoded form, so a "%" in the address, which isEmailAddress() allows,
    // counts as a plain character.
    url.setPath(supportAddress);
    return url;
}

bool AppMetadata::isWebLink(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool AppMetadata::isEmailAddress(const QString &address)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}$"));
    return pattern.match(address).hasMatch();
}

bool AppMetadata::isReverseDnsIdentifier(const QString &identifier)
{
    // Needs two or more parts joined by dots, each starting with a letter: "org.example.Tavrino"
    // matches, "Tavrino" and "org.2x" do not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*(\\.[A-Za-z][A-Za-z0-9-]*)+$"));
    return pattern.match(identifier).hasMatch();
}

} // namespace tavrino
