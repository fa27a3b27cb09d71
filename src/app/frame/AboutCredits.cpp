// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/AboutCredits.h"

#include "app/startup/AppLog.h"

#include <QDesktopServices>
#include <QVariantMap>

namespace tavrino {

namespace {

// Supplies the About window's texts and links, built from the application's metadata and from
// fixed German wording. Each link is a map with the keys "text" and "url" made by this helper, and
// openLink() takes such a URL back when the user picks it.
QVariantMap link(const QString &text, const QUrl &url)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("url"), url}};
}

} // namespace

AboutCredits::AboutCredits(AppMetadata metadata, QObject *parent) : QObject(parent), m_metadata(std::move(metadata)) {}

// Version 1.4 with build 210 gives "Version 1.4 (210)", and without a build number "Version 1.4".
// A build number alone shows nothing.
QString AboutCredits::versionText() const
{
    if (m_metadata.version.isEmpty())
        return {};
    if (m_metadata.buildNumber.isEmpty())
        return QStringLiteral("Version %1").arg(m_metadata.version);
    return QStringLiteral("Version %1 (%2)").arg(m_metadata.version, m_metadata.buildNumber);
}

QString AboutCredits::productSentence()
{
    return QStringLiteral("Tavrino vereint Reisemomente, damit du sie immer wieder erlebst.");
}

QVariantList AboutCredits::links() const
{
    QVariantList result;
    // An empty QUrl is not valid, so a page that was not set drops out here as a malformed one
    // does.
    if (m_metadata.homePage.isValid())
        result << link(m_metadata.homePageHost(), m_metadata.homePage);
    if (!m_metadata.supportAddress.isEmpty())
        result << link(m_metadata.supportAddress, m_metadata.supportMailto());
    if (m_metadata.privacyPage.isValid())
        result << link(QStringLiteral("Datenschutz"), m_metadata.privacyPage);
    return result;
}

QString AboutCredits::frameworkCredit()
{
    return QStringLiteral("Enthält den Tavrino-Feed-Updater, lizenziert unter der GPL-3.0-or-later.");
}

QVariantList AboutCredits::attributions()
{
    return {
        link(QStringLiteral("Kartendaten: Natural Earth (gemeinfrei)"),
             QUrl(QStringLiteral("https://www.naturalearthdata.com/"))),
        link(QStringLiteral("Ortsnamen: GeoNames (CC BY 4.0)"), QUrl(QStringLiteral("https://www.geonames.org/"))),
        link(QStringLiteral("Symbole: Lucide (ISC-Lizenz)"), QUrl(QStringLiteral("https://lucide.dev/"))),
    };
}

// An invalid URL is ignored silently. When the desktop cannot open a valid one, the failure is
// only logged and the caller learns nothing of it.
void AboutCredits::openLink(const QUrl &url) const
{
    if (!url.isValid())
        return;
    if (!QDesktopServices::openUrl(url))
        qCWarning(lcApp) << "Could not open" << url.toDisplayString();
}

} // namespace tavrino
