// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/SlideshowApp.h"

#include "app/startup/AppLog.h"
#include "app/startup/TerminationSignals.h"
#include "model/ModelSchema.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/store/SingleInstanceLock.h"
#include "platform/system/Clock.h"
#include "platform/system/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <tuple>

using namespace Qt::StringLiterals;

namespace tavrino {

SlideshowApp::Options SlideshowApp::defaultOptions()
{
    Options options;
    options.storeFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    options.serverName = QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
                             .filePath(applicationId());
    return options;
}

QString SlideshowApp::applicationId()
{
    return QStringLiteral(TAVRINO_APPLICATION_ID);
}

SlideshowApp::SlideshowApp(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

SlideshowApp::~SlideshowApp()
{
    // The context goes before the container whose connection it uses.
    m_context.reset();
    m_container.reset();
}

std::optional<int> SlideshowApp::start()
{
    if (!QDir().mkpath(m_options.storeFolder)) {
        qCCritical(lcApp).noquote() << QStringLiteral("Could not create ModelContainer after store reset: "
                                                      "could not create the folder %1")
                                           .arg(m_options.storeFolder);
        return 1;
    }
    m_instanceLock = std::make_unique<SingleInstanceLock>(
        QDir(m_options.storeFolder).filePath(ModelContainer::storeFileName() + QStringLiteral(".lock")),
        m_options.serverName);
    QString lockError;
    switch (m_instanceLock->acquire(&lockError)) {
    case SingleInstanceLock::Outcome::Primary:
        break;
    case SingleInstanceLock::Outcome::HandedOver:
        qCInfo(lcApp) << "Tavrino is already running; asked it to open a new window";
        return 0;
    case SingleInstanceLock::Outcome::Failed:
        qCCritical(lcApp).noquote() << QStringLiteral("Could not create ModelContainer after store reset: %1")
                                           .arg(lockError);
        return 1;
    }
    connect(m_instanceLock.get(), &SingleInstanceLock::newWindowRequested, this, [this] {
        qCInfo(lcApp) << "Another launch asked for a new window";
        emit newWindowRequested();
    });

    ModelContainer::Options containerOptions;
    containerOptions.folder = m_options.storeFolder;
    containerOptions.log = &lcApp();
    StoreError error;
    m_container = ModelContainer::open(ModelSchema::schema(), containerOptions, error);
    if (!m_container) {
        qCCritical(lcApp).noquote() << QStringLiteral("Could not create ModelContainer after store reset: %1")
                                           .arg(error.message);
        return 1;
    }
    // Saves are written on a worker so that the GUI thread never waits for the disk; quitting
    // still writes everything before the app ends (saveNow).
    ModelContext::Options contextOptions;
    contextOptions.writeOnWorker = true;
    m_context = std::make_unique<ModelContext>(*m_container, Scheduler::system(), Clock::system(), contextOptions);

    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &SlideshowApp::saveNow);
    m_termination = std::make_unique<TerminationSignals>();
    connect(m_termination.get(), &TerminationSignals::terminationRequested, this, [] { QCoreApplication::quit(); });
    return std::nullopt;
}

void SlideshowApp::saveNow()
{
    // A write under way counts as a change: save() waits for it, so none is cut off by the exit.
    if (!m_context || !m_context->hasChanges())
        return;
    const StoreResult saved = m_context->save();
    // The shows' states are saved once more after the edits on the way out: a store that failed
    // a moment ago is told of once.
    const bool saidBefore = m_lastSaveFailed;
    m_lastSaveFailed = !saved.succeeded();
    if (m_lastSaveFailed && !saidBefore) {
        const QString reason = saved.error()->reason();
        std::fputs(u"Tavrino konnte die letzten Änderungen nicht speichern: %1\n"_s
                       .arg(reason.isEmpty() ? saved.error()->message : reason)
                       .toUtf8()
                       .constData(),
                   stderr);
    }
}

void SlideshowApp::saveAndLetGo()
{
    saveNow();
    if (m_container)
        std::ignore = m_container->database().execute(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
    m_instanceLock.reset();
}

} // namespace tavrino
