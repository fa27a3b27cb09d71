// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/sqlite/SqliteDatabase.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/FakeClock.h"
#include "support/FakeScheduler.h"

#include <QTemporaryDir>

#include <memory>

namespace tavrino::test {

// A store in a private temporary folder with a context on a fake scheduler. reopen() closes and
// opens it again, as a restart of the app would; raw() is a second connection for looking at
// the tables behind the context's back.
class TemporaryStore
{
public:
    explicit TemporaryStore(const StoreSchema &schema, ModelContext::Options options = manualSaving());
    ~TemporaryStore();

    static ModelContext::Options manualSaving();

    ModelContext &context() { return *m_context; }
    ModelContext &reopen();
    void close();
    QString folder() const { return m_folder.path(); }
    QString storePath() const;

    SqliteDatabase raw() const;
    // The text of the first column of the first row; fails the test on an error.
    QString queryText(const QString &sql) const;
    qint64 queryInteger(const QString &sql) const;

    FakeClock clock;
    FakeScheduler scheduler{clock};

private:
    void open();

    const StoreSchema &m_schema;
    ModelContext::Options m_options;
    QTemporaryDir m_folder;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<ModelContext> m_context;
};

} // namespace tavrino::test
