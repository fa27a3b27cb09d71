// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TemporaryStore.h"

#include <QDir>
#include <QTest>

namespace tavrino::test {

// Keeps a store in a temporary folder and gives tests a context driven by a fake clock and
// scheduler, plus direct SQL. open() builds the container and then the context on it; reopen()
// repeats this on the same folder, so what was stored is still there. queryText() and
// queryInteger() each open a fresh connection through raw(). Errors end the process through
// qFatal(). The schema is held by reference and must outlive this object.
TemporaryStore::TemporaryStore(const StoreSchema &schema, ModelContext::Options options)
    : m_schema(schema), m_options(options)
{
    open();
}

TemporaryStore::~TemporaryStore()
{
    close();
}

ModelContext::Options TemporaryStore::manualSaving()
{
    ModelContext::Options options;
    options.autosave = false;
    return options;
}

void TemporaryStore::open()
{
    ModelContainer::Options options;
    options.folder = m_folder.path();
    options.clock = &clock;
    options.busyTimeoutMs = 0;
    StoreError error;
    m_container = ModelContainer::open(m_schema, options, error);
    if (!m_container)
        qFatal("TemporaryStore: %s", qPrintable(error.message));
    m_context = std::make_unique<ModelContext>(*m_container, scheduler, clock, m_options);
}

void TemporaryStore::close()
{
    // The context was built on a reference to the container, so it goes first.
    m_context.reset();
    m_container.reset();
}

// The old context is destroyed, so references to it from before the call dangle; use the returned
// one.
ModelContext &TemporaryStore::reopen()
{
    close();
    open();
    return *m_context;
}

QString TemporaryStore::storePath() const
{
    return QDir(m_folder.path()).filePath(ModelContainer::storeFileName());
}

SqliteDatabase TemporaryStore::raw() const
{
    SqliteDatabase database;
    if (auto error = SqliteDatabase::open(storePath(), database))
        qFatal("TemporaryStore: %s", qPrintable(error->message));
    // SQLite sets foreign key enforcement per connection, so the context's own connection does not
    // cover this one.
    if (auto error = database.execute(QStringLiteral("PRAGMA foreign_keys=ON")))
        qFatal("TemporaryStore: %s", qPrintable(error->message));
    return database;
}

QString TemporaryStore::queryText(const QString &sql) const
{
    SqliteDatabase database = raw();
    QString result;
    if (auto error = database.queryText(sql, result))
        qFatal("TemporaryStore: %s: %s", qPrintable(sql), qPrintable(error->message));
    return result;
}

qint64 TemporaryStore::queryInteger(const QString &sql) const
{
    SqliteDatabase database = raw();
    qint64 result = 0;
    if (auto error = database.queryInteger(sql, result))
        qFatal("TemporaryStore: %s: %s", qPrintable(sql), qPrintable(error->message));
    return result;
}

} // namespace tavrino::test
