// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system/FeedUpdater.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QVersionNumber>

namespace tavrino {

namespace {

// Runs one version check at a time: start() or checkForUpdates() leads to a GET, the body is
// gathered under a byte cap, and finish() reports the outcome. A timeout, an oversized body and a
// refused redirect stop the request through abortWith(), whose message then outranks the network
// error. m_reply marks the request in progress, and it is cleared before the result is reported.
// No check can run before start().
Q_LOGGING_CATEGORY(updaterLog, "Updater", QtInfoMsg)

constexpr int maxRedirects = 3;

QString tooSlowMessage()
{
    return QStringLiteral("Der Update-Server hat nicht rechtzeitig geantwortet.");
}
QString tooLargeMessage()
{
    return QStringLiteral("Die Update-Informationen sind größer als erlaubt.");
}
QString invalidMessage()
{
    return QStringLiteral("Die Update-Informationen sind ungültig.");
}
QString unreachableMessage()
{
    return QStringLiteral("Der Update-Server ist nicht erreichbar.");
}

// A version made only of dot-separated numbers, nothing after them.
std::optional<QVersionNumber> strictVersion(const QString &text)
{
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    // The suffix index is where parsing stopped: "1.2.0-rc1" stops at 5 of 9 characters and is
    // refused, "1.2.0" stops at its end. Empty text gives a null version, and a fifth segment is
    // refused too.
    if (version.isNull() || suffix != text.size() || version.segmentCount() > 4)
        return std::nullopt;
    return version;
}

UpdateCheckReport failure(const QString &installedVersion, const QString &message)
{
    UpdateCheckReport report;
    report.outcome = UpdateCheckReport::Outcome::failed;
    report.installedVersion = installedVersion;
    report.message = message;
    return report;
}

} // namespace

FeedUpdater::FeedUpdater(Scheduler &scheduler, Options options, QObject *parent)
    : Updater(parent), m_scheduler(scheduler), m_options(std::move(options)), m_network(this)
{
    // Settled once, since the options stay fixed. The installed version must parse as well,
    // because without it no feed could be compared.
    m_feedUsable = isAcceptedUrl(m_options.feedUrl, m_options.allowLoopbackHttp)
        && strictVersion(m_options.installedVersion).has_value();
    if (!m_options.feedUrl.isEmpty() && !m_feedUsable)
        qCWarning(updaterLog) << "Update feed not usable, checks are off:" << m_options.feedUrl.toDisplayString();
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

FeedUpdater::~FeedUpdater()
{
    m_timeout.cancel();
    if (m_reply) {
        // abort() emits finished at once; disconnecting first keeps replyFinished() from running
        // and emitting signals during destruction.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void FeedUpdater::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!canCheckForUpdates())
        return;
    // Setting m_started has just made checks possible, so this is announced before an automatic
    // check turns it off again.
    emit canCheckForUpdatesChanged(true);
    if (automaticallyChecksForUpdates())
        runCheck(false);
}

bool FeedUpdater::automaticallyChecksForUpdates() const
{
    // Off until a choice has been stored; read from the settings at each call, so no copy can go
    // stale.
    return QSettings().value(m_options.settingsKey, false).toBool();
}

void FeedUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    QSettings().setValue(m_options.settingsKey, enabled);
}

bool FeedUpdater::canCheckForUpdates() const
{
    return m_started && m_feedUsable && !m_checking;
}

void FeedUpdater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    runCheck(true);
}

bool FeedUpdater::isAcceptedUrl(const QUrl &url, bool allowLoopbackHttp)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return allowLoopbackHttp && url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

UpdateCheckReport FeedUpdater::evaluateFeed(const QByteArray &body, const QString &installedVersion,
                                            bool allowLoopbackHttp)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failure(installedVersion, invalidMessage());
    const QJsonObject feed = document.object();
    // A missing or non-string value becomes an empty string, which strictVersion() then refuses.
    const QString latestText = feed.value(QLatin1String("version")).toString();
    const std::optional<QVersionNumber> latest = strictVersion(latestText);
    const std::optional<QVersionNumber> installed = strictVersion(installedVersion);
    // Strict parsing leaves a malformed address invalid instead of repairing it. The page is
    // required even when the feed turns out to hold no newer version.
    const QUrl page(feed.value(QLatin1String("downloadPage")).toString(), QUrl::StrictMode);
    if (!latest || !installed || !isAcceptedUrl(page, allowLoopbackHttp))
        return failure(installedVersion, invalidMessage());

    UpdateCheckReport report;
    report.installedVersion = installedVersion;
    report.latestVersion = latest->toString();
    // Segments compare as numbers, so 1.10.0 is newer than 1.9.0. An equal or older feed version
    // counts as up to date.
    if (QVersionNumber::compare(*latest, *installed) > 0) {
        report.outcome = UpdateCheckReport::Outcome::updateAvailable;
        report.downloadPage = page;
        report.message = QStringLiteral("Version %1 ist verfügbar, installiert ist Version %2.")
                             .arg(report.latestVersion, installedVersion);
    } else {
        report.outcome = UpdateCheckReport::Outcome::upToDate;
        report.message = QStringLiteral("Version %1 ist die neueste Version.").arg(installedVersion);
    }
    return report;
}

void FeedUpdater::runCheck(bool userInitiated)
{
    m_userInitiated = userInitiated;
    m_body.clear();
    m_abortMessage.reset();
    // Set before checkStarted goes out, so its listeners already see that no second check can
    // begin.
    setChecking(true);
    emit checkStarted(userInitiated);

    QNetworkRequest request(m_options.feedUrl);
    request.setMaximumRedirectsAllowed(maxRedirects);
    // Bypasses any cache, so an old stored feed cannot hide a new version.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tavrino/%1").arg(m_options.installedVersion));
    QNetworkReply *reply = m_network.get(request);
    m_reply = reply;
    // A declared length over the cap stops the check before the body is read. Without a declared
    // length, the count in readBody() enforces the cap.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_options.maxFeedBytes)
            abortWith(tooLargeMessage());
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readBody(reply); });
    // Each redirect target must meet the same rules as the feed address itself.
    connect(reply, &QNetworkReply::redirected, this, [this](const QUrl &target) {
        if (!isAcceptedUrl(target, m_options.allowLoopbackHttp))
            abortWith(invalidMessage());
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
    // One deadline for the whole exchange, redirects included; arriving data does not extend it.
    m_timeout = m_scheduler.singleShot(m_options.timeout, this, [this] { abortWith(tooSlowMessage()); });
}

void FeedUpdater::readBody(QNetworkReply *reply)
{
    if (reply != m_reply || m_abortMessage)
        return;
    // Asks for at most one byte beyond the cap, enough to prove an overrun. With a cap of 16384
    // and 16000 bytes gathered it reads up to 385; a total of 16385 aborts.
    m_body += reply->read(m_options.maxFeedBytes + 1 - m_body.size());
    if (m_body.size() > m_options.maxFeedBytes)
        abortWith(tooLargeMessage());
}

void FeedUpdater::abortWith(const QString &message)
{
    if (!m_reply || m_abortMessage)
        return;
    // Stored before abort(), which can run replyFinished() inside the call, where this message is
    // read. The first reason wins; later ones return above.
    m_abortMessage = message;
    m_reply->abort();
}

void FeedUpdater::replyFinished(QNetworkReply *reply)
{
    if (reply != m_reply)
        return;
    m_timeout.cancel();
    m_reply = nullptr;
    // Deleted later because this runs inside the reply's own signal.
    reply->deleteLater();

    if (!m_abortMessage) {
        // Takes bytes that arrived without a readyRead of their own, under the same cap as
        // readBody().
        m_body += reply->read(m_options.maxFeedBytes + 1 - m_body.size());
        if (m_body.size() > m_options.maxFeedBytes)
            m_abortMessage = tooLargeMessage();
    }
    if (m_abortMessage) {
        qCInfo(updaterLog) << "Update check stopped:" << *m_abortMessage;
        finish(failure(m_options.installedVersion, *m_abortMessage));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP answer the status attribute is empty and reads as 0, which also falls
    // outside 200 to 299.
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        qCInfo(updaterLog) << "Update check failed:" << reply->errorString() << "status" << status;
        finish(failure(m_options.installedVersion, unreachableMessage()));
        return;
    }
    finish(evaluateFeed(m_body, m_options.installedVersion, m_options.allowLoopbackHttp));
}

void FeedUpdater::finish(UpdateCheckReport report)
{
    m_body.clear();
    m_abortMessage.reset();
    // Ends the check before reporting it, so a checkFinished listener can start the next one.
    setChecking(false);
    emit checkFinished(report, m_userInitiated);
}

void FeedUpdater::setChecking(bool checking)
{
    // The answer depends on three flags, so it is compared before and after; with an unusable feed
    // it stays false and no signal goes out.
    const bool before = canCheckForUpdates();
    m_checking = checking;
    if (canCheckForUpdates() != before)
        emit canCheckForUpdatesChanged(canCheckForUpdates());
}

} // namespace tavrino
