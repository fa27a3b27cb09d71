// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/frame/AppMetadata.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrino {

// The content of the About window: name, version and copyright from the application's
// information, the product sentence, the maker's links (home page by its host name, support
// address, "Datenschutz"), the updater credit and the data attributions. Links open in the
// browser or mail program.
class AboutCredits : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the About window's content.")
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString copyright READ copyright CONSTANT)
    Q_PROPERTY(QString productSentence READ productSentence CONSTANT)
    // Each a map {text, url}, in the order shown; links whose setting is unusable are left out.
    Q_PROPERTY(QVariantList links READ links CONSTANT)
    Q_PROPERTY(QString frameworkCredit READ frameworkCredit CONSTANT)
    Q_PROPERTY(QVariantList attributions READ attributions CONSTANT)

public:
    explicit AboutCredits(AppMetadata metadata, QObject *parent = nullptr);

    QString appName() const { return m_metadata.appName; }
    QString versionText() const;
    QString copyright() const { return m_metadata.copyright; }
    static QString productSentence();
    QVariantList links() const;
    static QString frameworkCredit();
    static QVariantList attributions();

    Q_INVOKABLE void openLink(const QUrl &url) const;

private:
    AppMetadata m_metadata;
};

} // namespace tavrino
