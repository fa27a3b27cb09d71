// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/system/Scheduler.h"
#include "platform/system/Updater.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPointer>

#include <optional>

class QNetworkReply;

namespace tavrino {

// The updater over a small version feed: one JSON object {"version": "1.2.0", "downloadPage":
// "https://..."} fetched over HTTPS. A newer version is offered as its download page; nothing is
// downloaded or run. The feed's size and the time it may take are capped, and a feed that breaks
// any rule is reported as a failed check.
class FeedUpdater final : public Updater
{
    Q_OBJECT

public:
    struct Options
    {
        // None, or one that breaks the rules below: the updater cannot check.
        QUrl feedUrl;
        QString installedVersion;
        Duration timeout = std::chrono::seconds(15);
        qint64 maxFeedBytes = 16 * 1024;
        // Plain http to a loopback address, for tests against a local server.
        bool allowLoopbackHttp = false;
        QString settingsKey = QStringLiteral("updates/automaticallyCheck");
    };

    FeedUpdater(Scheduler &scheduler, Options options, QObject *parent = nullptr);
    ~FeedUpdater() override;

    void start() override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    bool canCheckForUpdates() const override;
    void checkForUpdates() override;

    // https with a host, or http to a loopback address when allowed; no user name or password.
    static bool isAcceptedUrl(const QUrl &url, bool allowLoopbackHttp);
    // The report for a feed body against the installed version.
    static UpdateCheckReport evaluateFeed(const QByteArray &body, const QString &installedVersion,
                                          bool allowLoopbackHttp);

private:
    void runCheck(bool userInitiated);
    void replyFinished(QNetworkReply *reply);
    void readBody(QNetworkReply *reply);
    void abortWith(const QString &message);
    void finish(UpdateCheckReport report);
    void setChecking(bool checking);

    Scheduler &m_scheduler;
    Options m_options;
    bool m_feedUsable = false;
    bool m_started = false;
    bool m_checking = false;
    bool m_userInitiated = false;
    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    std::optional<QString> m_abortMessage;
    ScheduledTimer m_timeout;
};

} // namespace tavrino
