// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeFolderChooser.h"
#include "app/frame/AboutCredits.h"
#include "app/frame/AppMetadata.h"
#include "app/frame/PlaylistListModel.h"
#include "app/frame/PlaylistSelection.h"
#include "app/frame/SaveFailureNotice.h"
#include "app/frame/UpdateService.h"
#include "app/gate/FolderBrowser.h"
#include "app/gate/LibraryStatus.h"
#include "app/gate/PhotosAuthorizationService.h"
#include "app/gate/QmlFolderChooser.h"
#include "app/playerwindow/PlaybackNotifications.h"
#include "app/startup/AppLog.h"
#include "app/startup/QtTranslations.h"
#include "model/ModelSchema.h"
#include "model/Playlist.h"
#include "support/FakePhotoLibrary.h"
#include "support/FakeUpdater.h"
#include "support/FileSizeLimit.h"
#include "support/TemporaryStore.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <qcorotask.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using namespace tavrino;

Q_DECLARE_METATYPE(tavrino::AuthorizationStatus)
Q_DECLARE_METATYPE(tavrino::FolderChoice::Outcome)

namespace {

QStringList names(const PlaylistListModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.playlistAt(row)->name();
    return result;
}

// A new playlist, changed a minute before the next one.
Playlist *addPlaylist(test::TemporaryStore &store, const QString &name)
{
    auto *playlist = new Playlist(name, {}, store.clock);
    store.context().insert(playlist);
    store.clock.advance(1min);
    return playlist;
}

// Urlaub, Garten, then Winter: listed newest first as Winter, Garten, Urlaub.
void addThreePlaylists(test::TemporaryStore &store)
{
    for (const QString &name : {QStringLiteral("Urlaub"), QStringLiteral("Garten"), QStringLiteral("Winter")})
        addPlaylist(store, name);
}

QVariantMap validInfo()
{
    return {
        {AppMetadata::identifierKey, QStringLiteral("org.tavrino.Tavrino")},
        {AppMetadata::displayNameKey, QStringLiteral("Tavrino")},
        {AppMetadata::versionKey, QStringLiteral("1.0.0")},
        {AppMetadata::buildNumberKey, QStringLiteral("7")},
        {AppMetadata::copyrightKey, QStringLiteral("© 2026")},
        {AppMetadata::homePageKey, QStringLiteral("https://tavrino.example.org/")},
        {AppMetadata::supportEmailKey, QStringLiteral("hilfe@tavrino.example.org")},
        {AppMetadata::privacyPageKey, QStringLiteral("https://tavrino.example.org/datenschutz")},
        {AppMetadata::updateFeedKey, QString()},
    };
}

// Every line logged while it lives, formatted as the process prints it.
class FormattedLog
{
public:
    FormattedLog() : m_previous(qInstallMessageHandler(&FormattedLog::handler)) { s_lines = &m_lines; }
    ~FormattedLog()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    FormattedLog(const FormattedLog &) = delete;
    FormattedLog &operator=(const FormattedLog &) = delete;

    QStringList lines() const { return m_lines; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_lines)
            s_lines->append(qFormatLogMessage(type, context, message));
    }

    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_previous;
    QStringList m_lines;
};

} // namespace

class AppServicesTest : public QObject
{
    Q_OBJECT

private slots:
    void appNameFollowsBundleKeys_data();
    void appNameFollowsBundleKeys();
    void buildSettingsAreChecked_data();
    void buildSettingsAreChecked();
    void linkSettingsMayBeLeftOut_data();
    void linkSettingsMayBeLeftOut();
    void thisBuildsSettingsAreUsable();
    void logLinesCarrySubsystemAndCategory_data();
    void logLinesCarrySubsystemAndCategory();
    void qtTextsAreGerman_data();
    void qtTextsAreGerman();

    void updateServiceMirrorsUpdaterThroughEventLoop();
    void automaticCheckWritesOnlyUserChoices();
    void checkRunsOncePerClickAndOnlyWhenPossible();

    void notificationsReachEveryObserverOnce_data();
    void notificationsReachEveryObserverOnce();
    void didStopNeedsItsItem();

    void gateStatusFollowsRequests_data();
    void gateStatusFollowsRequests();
    void sameStatusDoesNotNotify();
    void gateFollowsWhatTheLibraryAnnounces();
    void chooserStartsInAFolderThatExists_data();
    void chooserStartsInAFolderThatExists();
    void permissionScreenFollowsTheStatus_data();
    void permissionScreenFollowsTheStatus();
    void missingFolderHasAScreenOfItsOwn_data();
    void missingFolderHasAScreenOfItsOwn();
    void statusLineNamesWhatIsTrueOfTheFolder_data();
    void statusLineNamesWhatIsTrueOfTheFolder();
    void failedRequestCanBeRepeated();
    void folderBrowserListsInGermanOrder();
    void folderBrowserChoosesWhatItShows_data();
    void folderBrowserChoosesWhatItShows();
    void folderDialogReportsEachOutcome_data();
    void folderDialogReportsEachOutcome();

    void playlistsListNewestFirstAndFollowChanges();
    void selectionStaysOnItsPlaylist_data();
    void selectionStaysOnItsPlaylist();

    void saveFailureShowsWhileSavesKeepFailing_data();
    void saveFailureShowsWhileSavesKeepFailing();
};

void AppServicesTest::appNameFollowsBundleKeys_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QString>("appName");

    QTest::newRow("display name first") << QVariantMap{{AppMetadata::displayNameKey, QStringLiteral("Anzeige")},
                                                       {AppMetadata::nameKey, QStringLiteral("Name")}}
                                        << "Anzeige";
    QTest::newRow("name without display name") << QVariantMap{{AppMetadata::nameKey, QStringLiteral("Name")}} << "Name";
    QTest::newRow("numeric name") << QVariantMap{{AppMetadata::nameKey, 42}} << "42";
    QTest::newRow("display name not a string")
        << QVariantMap{{AppMetadata::displayNameKey, QStringList{QStringLiteral("x")}},
                       {AppMetadata::nameKey, QStringLiteral("Name")}}
        << "Name";
    QTest::newRow("neither") << QVariantMap{} << "Slideshow";
}

void AppServicesTest::appNameFollowsBundleKeys()
{
    QFETCH(QVariantMap, info);
    QFETCH(QString, appName);
    QCOMPARE(AppMetadata::load(info).appName, appName);
}

void AppServicesTest::buildSettingsAreChecked_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("linkKept");

    QTest::newRow("identifier without dots")
        << AppMetadata::identifierKey << QVariant(QStringLiteral("Tavrino")) << true;
    QTest::newRow("version with text") << AppMetadata::versionKey << QVariant(QStringLiteral("1.0 beta")) << true;
    QTest::newRow("plain http home page")
        << AppMetadata::homePageKey << QVariant(QStringLiteral("http://tavrino.example.org")) << false;
    QTest::newRow("home page not a link") << AppMetadata::homePageKey << QVariant(QStringLiteral("tavrino")) << false;
    QTest::newRow("support not an address")
        << AppMetadata::supportEmailKey << QVariant(QStringLiteral("hilfe at example")) << false;
    QTest::newRow("privacy page as script")
        << AppMetadata::privacyPageKey << QVariant(QStringLiteral("javascript:alert(1)")) << false;
    QTest::newRow("feed over http") << AppMetadata::updateFeedKey
                                    << QVariant(QStringLiteral("http://tavrino.example.org/feed")) << false;
}

void AppServicesTest::buildSettingsAreChecked()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, linkKept);
    QVariantMap info = validInfo();
    QVERIFY(AppMetadata::problems(info).isEmpty());
    info.insert(key, value);

    QCOMPARE(AppMetadata::problems(info).size(), 1);
    const AppMetadata metadata = AppMetadata::load(info);
    const bool kept = metadata.homePage.isValid() && !metadata.supportAddress.isEmpty()
        && metadata.privacyPage.isValid() && (key != AppMetadata::updateFeedKey || metadata.updateFeed.isValid());
    QCOMPARE(kept, linkKept);
}

void AppServicesTest::linkSettingsMayBeLeftOut_data()
{
    QTest::addColumn<QStringList>("empty");
    QTest::addColumn<QStringList>("links");

    const QString home = QStringLiteral("tavrino.example.org");
    const QString support = QStringLiteral("hilfe@tavrino.example.org");
    const QString privacy = QStringLiteral("Datenschutz");
    QTest::newRow("all set") << QStringList() << QStringList{home, support, privacy};
    QTest::newRow("no home page") << QStringList{AppMetadata::homePageKey} << QStringList{support, privacy};
    QTest::newRow("no support address") << QStringList{AppMetadata::supportEmailKey} << QStringList{home, privacy};
    QTest::newRow("no privacy page") << QStringList{AppMetadata::privacyPageKey} << QStringList{home, support};
    QTest::newRow("none") << QStringList{AppMetadata::homePageKey, AppMetadata::supportEmailKey,
                                         AppMetadata::privacyPageKey}
                          << QStringList();
}

// A link setting left empty is no fault of the build: the About window leaves its line out.
void AppServicesTest::linkSettingsMayBeLeftOut()
{
    QFETCH(QStringList, empty);
    QFETCH(QStringList, links);
    QVariantMap info = validInfo();
    for (const QString &key : empty)
        info.insert(key, QString());

    QCOMPARE(AppMetadata::problems(info), QStringList());
    QStringList shown;
    for (const QVariant &link : AboutCredits(AppMetadata::load(info)).links())
        shown << link.toMap().value(QStringLiteral("text")).toString();
    QCOMPARE(shown, links);
}

// Unless the build names its own, the About window names no maker's address at all, never a
// stand-in.
void AppServicesTest::thisBuildsSettingsAreUsable()
{
    const QVariantMap info = AppMetadata::mainBundleInfo();
    QCOMPARE(AppMetadata::problems(info), QStringList());
    const AppMetadata metadata = AppMetadata::load(info);
    QCOMPARE(metadata.appName, QStringLiteral("Tavrino"));
    QVERIFY(AppMetadata::isReverseDnsIdentifier(metadata.identifier));
    for (const QVariant &value : info)
        QVERIFY2(!value.toString().contains(QStringLiteral("example.")), qPrintable(value.toString()));
}

void AppServicesTest::logLinesCarrySubsystemAndCategory_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("line");

    const QVariantMap identified{{AppMetadata::identifierKey, QStringLiteral("org.example.Diashow")}};
    QTest::newRow("identifier, app") << identified << QByteArray("App")
                                     << "org.example.Diashow [App] warning: Speicher voll";
    QTest::newRow("no identifier") << QVariantMap{} << QByteArray("App") << "Slideshow [App] warning: Speicher voll";
    QTest::newRow("empty identifier") << QVariantMap{{AppMetadata::identifierKey, QString()}} << QByteArray("App")
                                      << "Slideshow [App] warning: Speicher voll";
    QTest::newRow("another component") << identified << QByteArray("AssetLoader")
                                       << "org.example.Diashow [AssetLoader] warning: Speicher voll";
    QTest::newRow("no category") << identified << QByteArray() << "org.example.Diashow warning: Speicher voll";
}

void AppServicesTest::logLinesCarrySubsystemAndCategory()
{
    QFETCH(QVariantMap, info);
    QFETCH(QByteArray, category);
    QFETCH(QString, line);
    installLogMessagePattern(AppMetadata::load(info).logSubsystem());
    const auto restore = qScopeGuard(
        [] { qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}")); });

    QStringList lines;
    {
        FormattedLog log;
        if (category.isEmpty()) {
            qWarning("Speicher voll");
        } else {
            const QLoggingCategory component(category.constData());
            qCWarning(component, "Speicher voll");
        }
        lines = log.lines();
    }

    QCOMPARE(lines, QStringList{line});
}

void AppServicesTest::qtTextsAreGerman_data()
{
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("german");

    QTest::newRow("dialog button open") << QByteArray("QPlatformTheme") << QByteArray("Open") << "Öffnen";
    QTest::newRow("dialog button cancel") << QByteArray("QPlatformTheme") << QByteArray("Cancel") << "Abbrechen";
    QTest::newRow("quick dialog label") << QByteArray("ColorDialog") << QByteArray("Color") << "Farbe";
}

void AppServicesTest::qtTextsAreGerman()
{
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QFETCH(QString, german);
    QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()), QString::fromUtf8(source));

    {
        const QtTranslations translations;
        QCOMPARE(translations.installed(), QtTranslations::catalogues);
        QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()), german);
    }

    QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()), QString::fromUtf8(source));
}

void AppServicesTest::updateServiceMirrorsUpdaterThroughEventLoop()
{
    test::FakeUpdater updater;
    updater.setCanCheck(true);
    UpdateService service(updater);
    QSignalSpy announced(&service, &UpdateService::canCheckForUpdatesChanged);

    QCOMPARE(updater.starts, 1);
    QVERIFY(!service.canCheckForUpdates());
    QTRY_VERIFY(service.canCheckForUpdates());

    updater.setCanCheck(false);
    QVERIFY(service.canCheckForUpdates());
    QTRY_VERIFY(!service.canCheckForUpdates());
    updater.setCanCheck(false);
    QTRY_COMPARE(announced.count(), 3);
}

void AppServicesTest::automaticCheckWritesOnlyUserChoices()
{
    test::FakeUpdater updater;
    updater.presetAutomatic(true);
    UpdateService service(updater);
    QSignalSpy announced(&service, &UpdateService::automaticallyChecksForUpdatesChanged);

    QVERIFY(service.automaticallyChecksForUpdates());
    QCOMPARE(updater.automaticWrites, 0);

    service.setAutomaticallyChecksForUpdates(false);
    QCOMPARE(updater.automaticWrites, 1);
    QVERIFY(!updater.automaticallyChecksForUpdates());
    service.setAutomaticallyChecksForUpdates(false);
    QCOMPARE(announced.count(), 2);
}

void AppServicesTest::checkRunsOncePerClickAndOnlyWhenPossible()
{
    test::FakeUpdater updater;
    UpdateService service(updater);
    service.checkForUpdates();
    QCOMPARE(updater.checks, 0);

    updater.setCanCheck(true);
    QTRY_VERIFY(service.canCheckForUpdates());
    service.checkForUpdates();
    QCOMPARE(updater.checks, 1);
}

void AppServicesTest::notificationsReachEveryObserverOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("toggle") << PlaybackNotifications::slideshowTogglePlayPause
                            << QByteArray(SIGNAL(togglePlayPauseRequested()));
    QTest::newRow("next") << PlaybackNotifications::slideshowNext << QByteArray(SIGNAL(nextRequested()));
    QTest::newRow("previous") << PlaybackNotifications::slideshowPrevious << QByteArray(SIGNAL(previousRequested()));
    QTest::newRow("close") << PlaybackNotifications::slideshowClose << QByteArray(SIGNAL(closeRequested()));
}

void AppServicesTest::notificationsReachEveryObserverOnce()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, signal);
    PlaybackNotifications &bus = PlaybackNotifications::instance();
    QSignalSpy first(&bus, signal.constData());
    QSignalSpy second(&bus, signal.constData());
    QSignalSpy posted(&bus, &PlaybackNotifications::posted);

    QVERIFY(bus.post(name));
    QCOMPARE(first.count(), 1);
    QCOMPARE(second.count(), 1);
    QCOMPARE(posted.count(), 1);
    QCOMPARE(posted.first().at(0).toString(), name);
    QVERIFY(!bus.post(QStringLiteral("slideshowRewind")));
    QCOMPARE(posted.count(), 1);
}

void AppServicesTest::didStopNeedsItsItem()
{
    PlaybackNotifications &bus = PlaybackNotifications::instance();
    QSignalSpy stopped(&bus, &PlaybackNotifications::didStop);
    const QUuid item = QUuid::createUuid();

    QVERIFY(!bus.post(PlaybackNotifications::slideshowDidStop));
    bus.postDidStop(item);

    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().at(0).toUuid(), item);
}

void AppServicesTest::gateStatusFollowsRequests_data()
{
    QTest::addColumn<AuthorizationStatus>("initial");
    QTest::addColumn<bool>("chooses");
    QTest::addColumn<AuthorizationStatus>("rootStatus");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("grants");

    QTest::newRow("first launch, folder chosen")
        << AuthorizationStatus::notDetermined << true << AuthorizationStatus::authorized << "authorized" << true;
    QTest::newRow("first launch, cancelled")
        << AuthorizationStatus::notDetermined << false << AuthorizationStatus::authorized << "notDetermined" << false;
    QTest::newRow("unreadable folder chosen")
        << AuthorizationStatus::notDetermined << true << AuthorizationStatus::denied << "denied" << false;
    QTest::newRow("denied, readable folder chosen")
        << AuthorizationStatus::denied << true << AuthorizationStatus::authorized << "authorized" << true;
    QTest::newRow("limited grants") << AuthorizationStatus::notDetermined << true << AuthorizationStatus::limited
                                    << "limited" << true;
    QTest::newRow("restricted") << AuthorizationStatus::restricted << false << AuthorizationStatus::authorized
                                << "restricted" << false;
    QTest::newRow("unknown value reads as denied")
        << AuthorizationStatus(17) << false << AuthorizationStatus::authorized << "denied" << false;
}

void AppServicesTest::gateStatusFollowsRequests()
{
    QFETCH(AuthorizationStatus, initial);
    QFETCH(bool, chooses);
    QFETCH(AuthorizationStatus, rootStatus);
    QFETCH(QString, status);
    QFETCH(bool, grants);
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    FakePhotoLibrary library(scheduler);
    library.setAuthorizationStatus(initial);
    library.setRootStatus(QStringLiteral("/bilder"), rootStatus);
    test::FakeFolderChooser chooser;
    if (chooses)
        chooser.answer = QStringLiteral("/bilder");
    PhotosAuthorizationService service(library, chooser);
    QSignalSpy finished(&service, &PhotosAuthorizationService::requestFinished);

    service.requestAccess();

    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(chooser.askedWith.size(), 1);
    QCOMPARE(library.callCount(FakePhotoLibrary::Call::setLibraryRoot), chooses ? 1 : 0);
    QCOMPARE(service.statusName(), status);
    QCOMPARE(service.grantsAccess(), grants);
    QVERIFY(!service.isRequesting());
}

void AppServicesTest::sameStatusDoesNotNotify()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    FakePhotoLibrary library(scheduler);
    library.setAuthorizationStatus(AuthorizationStatus::denied);
    test::FakeFolderChooser chooser;
    PhotosAuthorizationService service(library, chooser);
    QSignalSpy changed(&service, &PhotosAuthorizationService::currentStatusChanged);

    service.refreshStatus();
    service.setCurrentStatus(AuthorizationStatus::denied);
    QCOMPARE(changed.count(), 0);

    library.setAuthorizationStatus(AuthorizationStatus::authorized);
    QCOMPARE(changed.count(), 1);
    service.refreshStatus();
    QCOMPARE(changed.count(), 1);
}

void AppServicesTest::gateFollowsWhatTheLibraryAnnounces()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    FakePhotoLibrary library(scheduler);
    test::FakeFolderChooser chooser;
    PhotosAuthorizationService service(library, chooser);
    QVERIFY(service.grantsAccess());

    // The library folder goes away while the window is open, and comes back.
    library.setAuthorizationStatus(AuthorizationStatus::denied);
    QCOMPARE(service.statusName(), QStringLiteral("denied"));
    QCOMPARE(service.screenAction(), QStringLiteral("Ordner wählen …"));
    library.setAuthorizationStatus(AuthorizationStatus::authorized);
    QVERIFY(service.grantsAccess());
}

void AppServicesTest::chooserStartsInAFolderThatExists_data()
{
    QTest::addColumn<bool>("chosenExists");
    QTest::addColumn<bool>("picturesExists");
    QTest::addColumn<QString>("startsIn");
    QTest::addColumn<QString>("selects");

    // The library in use shows selected in the folder that holds it, so that "Öffnen" keeps it.
    QTest::newRow("the chosen folder") << true << true << "parent"
                                       << "chosen";
    QTest::newRow("chosen folder gone") << false << true << "pictures"
                                        << "";
    QTest::newRow("no Pictures folder") << false << false << "home"
                                        << "";
}

void AppServicesTest::chooserStartsInAFolderThatExists()
{
    QFETCH(bool, chosenExists);
    QFETCH(bool, picturesExists);
    QFETCH(QString, startsIn);
    QFETCH(QString, selects);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QVERIFY(pictures.startsWith(QDir::homePath() + u'/'));
    QDir(pictures).removeRecursively();
    if (picturesExists)
        QVERIFY(QDir().mkpath(pictures));
    const auto removePictures = qScopeGuard([&] { QDir(pictures).removeRecursively(); });
    QTemporaryDir chosen;
    const QString chosenPath = chosen.path();
    if (!chosenExists)
        QVERIFY(chosen.remove());
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    FakePhotoLibrary library(scheduler);
    library.setLibraryRoot(chosenPath);
    test::FakeFolderChooser chooser;
    PhotosAuthorizationService service(library, chooser);
    QSignalSpy finished(&service, &PhotosAuthorizationService::requestFinished);

    service.openSystemSettings();

    QTRY_COMPARE(finished.count(), 1);
    const QHash<QString, QString> folders{{u"chosen"_s, chosenPath},
                                          {u"parent"_s, QFileInfo(chosenPath).absolutePath()},
                                          {u"pictures"_s, pictures},
                                          {u"home"_s, QDir::homePath()}};
    QCOMPARE(chooser.askedWith, QStringList{folders.value(startsIn)});
    QCOMPARE(chooser.selectedWith, QStringList{folders.value(selects)});
}

void AppServicesTest::permissionScreenFollowsTheStatus_data()
{
    QTest::addColumn<AuthorizationStatus>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("action");
    QTest::newRow("not determined")
        << AuthorizationStatus::notDetermined << u"Fotozugriff benötigt"_s << u"photo.on.rectangle.angled"_s
        << u"Tavrino benötigt Zugriff auf deine Fotos und Videos, um Diashows zu erstellen. Wähle dazu den Ordner "
           u"deiner Mediathek. Tavrino ändert oder löscht nie etwas in deiner Mediathek."_s
        << u"Fotozugriff anfragen"_s;
    QTest::newRow("restricted") << AuthorizationStatus::restricted << u"Zugriff eingeschränkt"_s << u"lock.shield"_s
                                << u"Der Fotozugriff ist auf diesem Gerät eingeschränkt. Kontaktiere den "
                                   u"Geräteadministrator."_s
                                << QString();
    QTest::newRow("denied") << AuthorizationStatus::denied << u"Zugriff verweigert"_s << u"photo.on.rectangle.angled"_s
                            << u"Tavrino hat keinen Zugriff auf deine Fotos. Bitte wähle einen Mediathek-Ordner, den "
                               u"Tavrino lesen kann."_s
                            << u"Ordner wählen …"_s;
    QTest::newRow("authorized") << AuthorizationStatus::authorized << u"Zugriff gewährt"_s << u"checkmark.circle"_s
                                << u"Du hast vollen Zugriff auf deine Fotos."_s << QString();
    QTest::newRow("limited") << AuthorizationStatus::limited << u"Eingeschränkter Zugriff"_s
                             << u"photo.badge.exclamationmark"_s
                             << u"Du hast eingeschränkten Zugriff gewährt. Tavrino zeigt nur die freigegebenen Fotos "
                                u"und Videos."_s
                             << QString();
    // A value from outside the enumeration reads as denied, as the status name does.
    QTest::newRow("unknown value") << AuthorizationStatus(17) << u"Zugriff verweigert"_s
                                   << u"photo.on.rectangle.angled"_s
                                   << u"Tavrino hat keinen Zugriff auf deine Fotos. Bitte wähle einen "
                                      u"Mediathek-Ordner, den Tavrino lesen kann."_s
                                   << u"Ordner wählen …"_s;
}

void AppServicesTest::permissionScreenFollowsTheStatus()
{
    QFETCH(AuthorizationStatus, status);
    QFETCH(QString, title);
    QFETCH(QString, symbol);
    QFETCH(QString, description);
    QFETCH(QString, action);
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    FakePhotoLibrary library(scheduler);
    test::FakeFolderChooser chooser;
    PhotosAuthorizationService service(library, chooser);
    // Starting elsewhere, so that the change to the row's status is announced.
    service.setCurrentStatus(status == AuthorizationStatus::authorized ? AuthorizationStatus::limited
                                                                       : AuthorizationStatus::authorized);
    QSignalSpy changed(&service, &PhotosAuthorizationService::currentStatusChanged);
    service.setCurrentStatus(status);
    QCOMPARE(changed.count(), 1);
    // Read as QML reads them.
    QCOMPARE(service.property("screenTitle").toString(), title);
    QCOMPARE(service.property("screenSymbol").toString(), symbol);
    QCOMPARE(service.property("screenDescription").toString(), description);
    QCOMPARE(service.property("screenAction").toString(), action);
}

void AppServicesTest::missingFolderHasAScreenOfItsOwn_data()
{
    QTest::addColumn<AuthorizationStatus>("status");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("action");

    QTest::newRow("cannot be found")
        << AuthorizationStatus::denied << true << u"Mediathek nicht gefunden"_s << u"questionmark.folder"_s
        << u"Der Mediathek-Ordner „/media/usb/Fotos <b>“ wurde nicht gefunden. Tavrino macht von selbst weiter, "
           u"sobald er wieder da ist."_s
        << u"Anderen Ordner wählen …"_s;
    // A folder that is there but cannot be read is a question of access.
    QTest::newRow("cannot be read") << AuthorizationStatus::denied << false << u"Zugriff verweigert"_s
                                    << u"photo.on.rectangle.angled"_s
                                    << u"Tavrino hat keinen Zugriff auf deine Fotos. Bitte wähle einen "
                                       u"Mediathek-Ordner, den Tavrino lesen kann."_s
                                    << u"Ordner wählen …"_s;
}

void AppServicesTest::missingFolderHasAScreenOfItsOwn()
{
    QFETCH(AuthorizationStatus, status);
    QFETCH(bool, missing);
    QFETCH(QString, title);
    QFETCH(QString, symbol);
    QFETCH(QString, description);
    QFETCH(QString, action);
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    FakePhotoLibrary library(scheduler);
    library.setLibraryRoot(u"/media/usb/Fotos <b>"_s);
    test::FakeFolderChooser chooser;
    PhotosAuthorizationService service(library, chooser);
    QSignalSpy screenChanged(&service, &PhotosAuthorizationService::screenChanged);

    // As the folder library tells it: the folder goes, and only then is it known to be missing.
    library.setAuthorizationStatus(status);
    library.setLibraryRootMissing(missing);

    QCOMPARE(service.statusName(), u"denied"_s);
    QCOMPARE(screenChanged.count(), missing ? 2 : 1);
    QCOMPARE(service.property("screenTitle").toString(), title);
    QCOMPARE(service.property("screenSymbol").toString(), symbol);
    QCOMPARE(service.property("screenDescription").toString(), description);
    QCOMPARE(service.property("screenAction").toString(), action);

    // The folder back, the library screens follow.
    library.setLibraryRootMissing(false);
    library.setAuthorizationStatus(AuthorizationStatus::authorized);
    QVERIFY(service.grantsAccess());
    QCOMPARE(service.screenTitle(), u"Zugriff gewährt"_s);
}

void AppServicesTest::statusLineNamesWhatIsTrueOfTheFolder_data()
{
    QTest::addColumn<AuthorizationStatus>("status");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("text");

    QTest::newRow("cannot be found") << AuthorizationStatus::denied << true
                                     << u"Der Mediathek-Ordner „/fotos“ wurde nicht gefunden."_s;
    QTest::newRow("cannot be read") << AuthorizationStatus::denied << false
                                    << u"Der Mediathek-Ordner „/fotos“ ist nicht lesbar."_s;
    // The folder is fine; it is the library's own index that cannot be read.
    QTest::newRow("folder readable") << AuthorizationStatus::authorized << false
                                     << u"Die Mediathek kann gerade nicht eingelesen werden."_s;
}

void AppServicesTest::statusLineNamesWhatIsTrueOfTheFolder()
{
    QFETCH(AuthorizationStatus, status);
    QFETCH(bool, missing);
    QFETCH(QString, text);
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    FakePhotoLibrary library(scheduler);
    library.setLibraryRoot(u"/fotos"_s);
    LibraryStatus line(library);
    QCOMPARE(line.text(), QString());

    library.setAuthorizationStatus(status);
    library.setLibraryRootMissing(missing);
    library.setState(LibraryState::unavailable);

    QVERIFY(line.isUnavailable());
    QCOMPARE(line.text(), text);
}

void AppServicesTest::failedRequestCanBeRepeated()
{
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    FakePhotoLibrary library(scheduler);
    library.setAuthorizationStatus(AuthorizationStatus::notDetermined);
    library.setRootStatus(QStringLiteral("/bilder"), AuthorizationStatus::authorized);
    test::FakeFolderChooser chooser;
    chooser.failure = QStringLiteral("Der Dialog zur Ordnerwahl konnte nicht geöffnet werden.");
    PhotosAuthorizationService service(library, chooser);
    QSignalSpy finished(&service, &PhotosAuthorizationService::requestFinished);

    service.requestAccess();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(service.errorText(), chooser.failure);
    QCOMPARE(service.statusName(), QStringLiteral("notDetermined"));
    QVERIFY(!service.isRequesting());

    chooser.failure.clear();
    chooser.answer = QStringLiteral("/bilder");
    service.requestAccess();
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(chooser.askedWith.size(), 2);
    QCOMPARE(service.errorText(), QString());
    QCOMPARE(service.statusName(), QStringLiteral("authorized"));
}

// A German reader looks for "Ägypten" among the A and for "Reise 10" after "Reise 9".
void AppServicesTest::folderBrowserListsInGermanOrder()
{
    QTemporaryDir parent;
    for (const QString &name : {u"Zoo"_s, u"Ägypten"_s, u"apfel"_s, u"Reise 10"_s, u"Reise 9"_s, u"Öl"_s, u"Ofen"_s,
                                u"Bären"_s, u"Bauer"_s, u".versteckt"_s})
        QVERIFY(QDir(parent.path()).mkdir(name));
    QFile file(parent.filePath(u"Datei.jpg"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    FolderBrowser browser;
    QAbstractItemModelTester tester(&browser, QAbstractItemModelTester::FailureReportingMode::QtTest);

    browser.show(QUrl::fromLocalFile(parent.path()), {});

    QStringList shown;
    for (int row = 0; row < browser.rowCount(); ++row)
        shown << browser.index(row).data(FolderBrowser::nameRole).toString();
    QCOMPARE(shown,
             (QStringList{u"Ägypten"_s, u"apfel"_s, u"Bären"_s, u"Bauer"_s, u"Ofen"_s, u"Öl"_s, u"Reise 9"_s,
                          u"Reise 10"_s, u"Zoo"_s}));
}

void AppServicesTest::folderBrowserChoosesWhatItShows_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("showsAfter");
    QTest::addColumn<QString>("chooses");

    // The library "Fotos" in "Bilder", which also holds "Archiv".
    QTest::newRow("the library as it starts") << "Bilder"
                                              << "Bilder/Fotos"
                                              << ""
                                              << "Bilder"
                                              << "Bilder/Fotos";
    QTest::newRow("nothing selected") << "Bilder"
                                      << ""
                                      << ""
                                      << "Bilder"
                                      << "Bilder";
    QTest::newRow("a folder without subfolders") << "Bilder/Archiv"
                                                 << ""
                                                 << ""
                                                 << "Bilder/Archiv"
                                                 << "Bilder/Archiv";
    QTest::newRow("entered") << "Bilder"
                             << "Bilder/Fotos"
                             << "enter"
                             << "Bilder/Fotos"
                             << "Bilder/Fotos";
    QTest::newRow("up from the library") << "Bilder/Fotos"
                                         << ""
                                         << "up"
                                         << "Bilder"
                                         << "Bilder/Fotos";
    QTest::newRow("next folder") << "Bilder"
                                 << "Bilder/Archiv"
                                 << "down"
                                 << "Bilder"
                                 << "Bilder/Fotos";
    QTest::newRow("first folder") << "Bilder"
                                  << ""
                                  << "down"
                                  << "Bilder"
                                  << "Bilder/Archiv";
    QTest::newRow("selection kept at the end") << "Bilder"
                                               << "Bilder/Fotos"
                                               << "down"
                                               << "Bilder"
                                               << "Bilder/Fotos";
    QTest::newRow("selection given up") << "Bilder"
                                        << "Bilder/Fotos"
                                        << "unselect"
                                        << "Bilder"
                                        << "Bilder";
    // A selection from another folder selects nothing.
    QTest::newRow("selected elsewhere") << "Bilder"
                                        << "Bilder/Fotos/Sommer"
                                        << ""
                                        << "Bilder"
                                        << "Bilder";
}

void AppServicesTest::folderBrowserChoosesWhatItShows()
{
    QFETCH(QString, shown);
    QFETCH(QString, selected);
    QFETCH(QString, step);
    QFETCH(QString, showsAfter);
    QFETCH(QString, chooses);
    QTemporaryDir parent;
    const QDir base(parent.path());
    for (const QString &path : {u"Bilder/Fotos/Sommer"_s, u"Bilder/Archiv"_s})
        QVERIFY(base.mkpath(path));
    const auto url = [&](const QString &path) {
        return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(base.filePath(path));
    };
    FolderBrowser browser;

    browser.show(url(shown), url(selected));
    if (step == u"enter")
        browser.enter(browser.selectedRow());
    else if (step == u"up")
        browser.goUp();
    else if (step == u"down")
        browser.moveSelection(1);
    else if (step == u"unselect")
        browser.setSelectedRow(-1);

    QCOMPARE(browser.folder(), base.filePath(showsAfter));
    QCOMPARE(browser.chosenFolder(), url(chooses));
}

void AppServicesTest::folderDialogReportsEachOutcome_data()
{
    QTest::addColumn<QByteArray>("dialog");
    QTest::addColumn<FolderChoice::Outcome>("outcome");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("error");

    // Stand-ins with FolderDialog's interface that answer inside open() or never show.
    const auto standIn = [](const char *selected, const char *open) {
        return QByteArray("import QtQml\nQtObject { property bool visible: false; property url selectedFolder: \"")
            + selected + "\"; signal accepted(); signal rejected(); function open() { " + open + " } }";
    };
    QTest::newRow("dialog cannot be made")
        << QByteArray("import Qt.labs.nowhere\nFolderDialog {}") << FolderChoice::Outcome::failed << QString()
        << QmlFolderChooser::dialogUnavailableText;
    QTest::newRow("dialog never shows") << standIn("", "") << FolderChoice::Outcome::failed << QString()
                                        << QmlFolderChooser::dialogUnavailableText;
    QTest::newRow("chosen at once") << standIn("file:///bilder/Mediathek", "accepted()")
                                    << FolderChoice::Outcome::chosen << "/bilder/Mediathek" << QString();
    QTest::newRow("cancelled at once") << standIn("", "rejected()") << FolderChoice::Outcome::cancelled << QString()
                                       << QString();
    QTest::newRow("remote folder") << standIn("https://example.org/fotos", "accepted()")
                                   << FolderChoice::Outcome::failed << QString()
                                   << "Der gewählte Ordner liegt nicht auf diesem Rechner.";
}

void AppServicesTest::folderDialogReportsEachOutcome()
{
    QFETCH(QByteArray, dialog);
    QFETCH(FolderChoice::Outcome, outcome);
    QFETCH(QString, folder);
    QFETCH(QString, error);
    QQmlEngine engine;
    QmlFolderChooser chooser(engine, dialog);

    const FolderChoice choice = QCoro::waitFor(chooser.chooseFolder(nullptr, QStringLiteral("/bilder"), {}));

    QCOMPARE(choice.outcome, outcome);
    QCOMPARE(choice.folder, folder);
    QCOMPARE(choice.error, error);
}

void AppServicesTest::playlistsListNewestFirstAndFollowChanges()
{
    test::TemporaryStore store(ModelSchema::schema());
    addThreePlaylists(store);
    QVERIFY(store.context().save().succeeded());
    ModelContext &context = store.reopen();
    PlaylistListModel model(context);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(names(model), (QStringList{QStringLiteral("Winter"), QStringLiteral("Garten"), QStringLiteral("Urlaub")}));

    Playlist *urlaub = model.playlistAt(2);
    urlaub->setName(QStringLiteral("Sommerurlaub"));
    urlaub->setUpdatedAt(store.clock.now());
    QCOMPARE(names(model),
             (QStringList{QStringLiteral("Sommerurlaub"), QStringLiteral("Winter"), QStringLiteral("Garten")}));

    model.playlistAt(0)->setUpdatedAt(store.clock.now().addYears(-1));
    QCOMPARE(names(model),
             (QStringList{QStringLiteral("Winter"), QStringLiteral("Garten"), QStringLiteral("Sommerurlaub")}));

    store.clock.advance(1h);
    Playlist *herbst = addPlaylist(store, QStringLiteral("Herbst"));
    QCOMPARE(model.indexOfId(herbst->id()), 0);
    Playlist *twin = new Playlist(QStringLiteral("Zwilling"), {}, store.clock);
    twin->setUpdatedAt(herbst->updatedAt());
    context.insert(twin);
    QCOMPARE(model.indexOfId(twin->id()), 1);

    context.remove(model.playlistAt(3));
    QCOMPARE(names(model),
             (QStringList{QStringLiteral("Herbst"), QStringLiteral("Zwilling"), QStringLiteral("Winter"),
                          QStringLiteral("Sommerurlaub")}));
    QCOMPARE(model.playlistWithId(QUuid::createUuid()), nullptr);
}

void AppServicesTest::selectionStaysOnItsPlaylist_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<int>("rowAfter");

    // The list starts as Winter, Garten, Urlaub (newest first).
    QTest::newRow("another playlist re-sorts above") << "Garten"
                                                     << "touch"
                                                     << "Urlaub"
                                                     << "Garten" << 2;
    QTest::newRow("selected playlist re-sorts to the top") << "Urlaub"
                                                           << "touch"
                                                           << "Urlaub"
                                                           << "Urlaub" << 0;
    QTest::newRow("selected playlist re-sorts to the bottom") << "Winter"
                                                              << "age"
                                                              << "Winter"
                                                              << "Winter" << 2;
    QTest::newRow("new playlist above") << "Winter"
                                        << "insert"
                                        << "Herbst"
                                        << "Winter" << 1;
    QTest::newRow("another playlist removed") << "Urlaub"
                                              << "remove"
                                              << "Winter"
                                              << "Urlaub" << 1;
    QTest::newRow("selected playlist removed") << "Garten"
                                               << "remove"
                                               << "Garten" << QString() << -1;
    QTest::newRow("renamed without re-sort") << "Garten"
                                             << "rename"
                                             << "Garten"
                                             << "Gartenfest" << 1;
}

void AppServicesTest::selectionStaysOnItsPlaylist()
{
    QFETCH(QString, selected);
    QFETCH(QString, change);
    QFETCH(QString, target);
    QFETCH(QString, selectedAfter);
    QFETCH(int, rowAfter);
    test::TemporaryStore store(ModelSchema::schema());
    addThreePlaylists(store);
    PlaylistListModel model(store.context());
    PlaylistSelection selection;
    selection.setModel(&model);
    selection.select(int(names(model).indexOf(selected)));
    QCOMPARE(selection.playlist()->name(), selected);
    QSignalSpy playlistChanged(&selection, &PlaylistSelection::playlistChanged);
    QSignalSpy rowChanged(&selection, &PlaylistSelection::currentRowChanged);

    Playlist *playlist = model.playlistAt(int(names(model).indexOf(target)));
    if (change == QLatin1String("touch")) {
        playlist->setUpdatedAt(store.clock.now());
    } else if (change == QLatin1String("age")) {
        playlist->setUpdatedAt(store.clock.now().addYears(-1));
    } else if (change == QLatin1String("insert")) {
        addPlaylist(store, target);
    } else if (change == QLatin1String("remove")) {
        store.context().remove(playlist);
    } else {
        playlist->setName(QStringLiteral("Gartenfest"));
    }

    QCOMPARE(selection.currentRow(), rowAfter);
    QCOMPARE(selection.playlist() ? selection.playlist()->name() : QString(), selectedAfter);
    if (rowAfter >= 0)
        QCOMPARE(model.playlistAt(rowAfter), selection.playlist());
    QCOMPARE(playlistChanged.count(), selectedAfter.isEmpty() ? 1 : 0);
    QVERIFY(rowChanged.count() <= 1);
}

void AppServicesTest::saveFailureShowsWhileSavesKeepFailing_data()
{
    QTest::addColumn<QStringList>("steps");
    // Whether the notice shows after each step.
    QTest::addColumn<QString>("shown");

    // "fail" and "succeed" let the next save of the automatic saving (after a change, or the
    // retry of a failed save) run on a full disk or with room; "save fails" is an edit's own
    // save on a full disk.
    QTest::newRow("failed save mended by its retry") << QStringList{u"new"_s, u"fail"_s, u"succeed"_s} << "000";
    QTest::newRow("failed save of an edit mended by the retry")
        << QStringList{u"rename"_s, u"save fails"_s, u"succeed"_s} << "000";
    QTest::newRow("save and its retry fail") << QStringList{u"new"_s, u"rename"_s, u"fail"_s, u"fail"_s} << "0001";
    QTest::newRow("save of an edit and the retry fail")
        << QStringList{u"rename"_s, u"save fails"_s, u"fail"_s} << "001";
    QTest::newRow("shown until a save succeeds")
        << QStringList{u"new"_s, u"fail"_s, u"fail"_s, u"fail"_s, u"succeed"_s} << "00110";
    QTest::newRow("a success starts the count again")
        << QStringList{u"new"_s, u"fail"_s, u"succeed"_s, u"rename"_s, u"fail"_s} << "00000";
    QTest::newRow("the unsaved change goes") << QStringList{u"new"_s, u"fail"_s, u"fail"_s, u"remove new"_s} << "0010";
}

void AppServicesTest::saveFailureShowsWhileSavesKeepFailing()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    ModelContext::Options options;
    test::TemporaryStore store(ModelSchema::schema(), options);
    ModelContext &context = store.context();
    auto *trip = new Playlist(u"Reise"_s, {}, store.clock);
    context.insert(trip);
    QVERIFY(context.save().succeeded());
    SaveFailureNotice notice(context);
    QSignalSpy failed(&context, &ModelContext::saveFailed);
    QSignalSpy saved(&context, &ModelContext::saved);
    Playlist *added = nullptr;
    // Runs the automatic saving until its next save ended as `outcome` says.
    auto nextSave = [&](QSignalSpy &outcome) {
        const qsizetype before = outcome.count();
        for (int step = 0; step < 100 && outcome.count() == before; ++step)
            store.scheduler.advance(100ms);
        QCOMPARE(outcome.count(), before + 1);
    };

    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &step = steps[i];
        if (step == u"new") {
            added = new Playlist(u"Neu"_s, {}, store.clock);
            context.insert(added);
        } else if (step == u"rename") {
            trip->setName(trip->name() + u" 2"_s);
        } else if (step == u"remove new") {
            context.remove(added);
        } else if (step == u"save fails") {
            const test::FileSizeLimit full;
            QVERIFY(!context.save().succeeded());
        } else if (step == u"fail") {
            const test::FileSizeLimit full;
            nextSave(failed);
        } else if (step == u"succeed") {
            nextSave(saved);
        }
        QVERIFY2(notice.isShown() == (shown[i] == u'1'), qPrintable(u"after %1. step %2"_s.arg(i + 1).arg(step)));
        QCOMPARE(notice.text().isEmpty(), !notice.isShown());
    }
    if (notice.isShown()) {
        QCOMPARE(notice.text(),
                 u"Änderungen können nicht gespeichert werden: Die Datenbankdatei hat die vom System erlaubte "
                 "Größe erreicht. Tavrino versucht es weiter."_s);
    }
}

TAVRINO_TEST_MAIN(AppServicesTest)
#include "tst_appservices.moc"
