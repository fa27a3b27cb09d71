// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tavrino {

class Updater;
struct UpdateCheckReport;

// What the updater's own dialog shows: opened busy by a check the user started, then the
// outcome; an automatic check opens it only when it offers a newer version. The download page
// opens in the browser, nothing is downloaded here.
class UpdateDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the updater's dialog model.")
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    Q_PROPERTY(bool busy READ isBusy NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool offersDownload READ offersDownload NOTIFY changed)

public:
    explicit UpdateDialogModel(Updater &updater, QObject *parent = nullptr);

    bool isVisible() const { return m_visible; }
    bool isBusy() const { return m_busy; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    bool offersDownload() const { return m_downloadPage.isValid(); }

    Q_INVOKABLE void openDownloadPage();
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    void checkStarted(bool userInitiated);
    void checkFinished(const UpdateCheckReport &report, bool userInitiated);

    bool m_visible = false;
    bool m_busy = false;
    QString m_title;
    QString m_message;
    QUrl m_downloadPage;
};

} // namespace tavrino
