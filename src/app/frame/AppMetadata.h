// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace tavrino {

// The application's information, read from a map with the bundle keys ("CFBundleDisplayName",
// "CFBundleShortVersionString", ...). The build generates the main map (mainBundleInfo); tests
// hand in their own.
struct AppMetadata
{
    static const QString identifierKey;
    static const QString displayNameKey;
    static const QString nameKey;
    static const QString versionKey;
    static const QString buildNumberKey;
    static const QString copyrightKey;
    static const QString homePageKey;
    static const QString supportEmailKey;
    static const QString privacyPageKey;
    static const QString updateFeedKey;

    // "CFBundleDisplayName", else "CFBundleName", else "Slideshow".
    QString appName;
    // Empty when absent.
    QString identifier;
    QString version;
    QString buildNumber;
    QString copyright;

    // The credits' links; a setting that is missing or not a valid link leaves its link out.
    QUrl homePage;
    QString supportAddress;
    QUrl privacyPage;
    QUrl updateFeed;

    static AppMetadata load(const QVariantMap &info);
    // The main map's metadata, links parsed once for the life of the program.
    static const AppMetadata &main();
    // A string as it is, a number as its decimal text, anything else none.
    static std::optional<QString> infoString(const QVariant &value);
    // What is wrong with the build settings in `info`, one German line each; empty when all are
    // usable.
    static QStringList problems(const QVariantMap &info);
    // The generated map of this build.
    static QVariantMap mainBundleInfo();

    QString homePageHost() const { return homePage.host(); }
    QUrl supportMailto() const;
    // The log subsystem: the identifier, or "Slideshow" without one.
    QString logSubsystem() const { return identifier.isEmpty() ? QStringLiteral("Slideshow") : identifier; }

    static bool isWebLink(const QUrl &url);
    static bool isEmailAddress(const QString &address);
    static bool isReverseDnsIdentifier(const QString &identifier);
};

} // namespace tavrino
