// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/frame/SaveFailureNotice.h"

#include "platform/store/ModelContext.h"
#include "platform/system/Observable.h"

using namespace Qt::StringLiterals;

namespace tavrino {

// Produces a warning text once saving has failed at least twice in a row and changes still wait.
// The context's signals adjust the failure count, and update() then derives the text from that
// count and the context's state. A successful save or the loss of all pending changes sets the
// count back to zero.
SaveFailureNotice::SaveFailureNotice(ModelContext &context, QObject *parent) : QObject(parent), m_context(context)
{
    connect(&context, &ModelContext::saveFailed, this, [this](const StoreError &error) {
        ++m_failuresInARow;
        m_lastFailure = textFor(error);
        update();
    });
    connect(&context, &ModelContext::saved, this, [this] {
        m_failuresInARow = 0;
        update();
    });
    // Changes that went before they could be saved (a new playlist deleted again) leave nothing
    // that waits for a save.
    connect(&context, &ModelContext::hasChangesChanged, this, [this](bool hasChanges) {
        if (!hasChanges)
            m_failuresInARow = 0;
        update();
    });
}

QString SaveFailureNotice::textFor(const StoreError &error)
{
    const QString reason = error.reason();
    // The parentheses make the closing sentence follow both variants; without them it would join
    // only the one with a reason.
    return (reason.isEmpty() ? u"Änderungen können nicht gespeichert werden."_s
                             : u"Änderungen können nicht gespeichert werden: %1"_s.arg(reason))
        + u" Tavrino versucht es weiter."_s;
}

void SaveFailureNotice::update()
{
    // A single failure stays silent, as the next attempt may succeed. An empty text means there is
    // nothing to show.
    const bool shown = m_failuresInARow >= 2 && m_context.hasChanges();
    setIfChanged(this, m_text, shown ? m_lastFailure : QString(), &SaveFailureNotice::changed);
}

} // namespace tavrino
