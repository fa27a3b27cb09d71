// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/MediaAvailabilityServiceProtocol.h"
#include "platform/photos/PhotoAsset.h"

#include <QPointer>

#include <optional>

namespace tavrino {

class PhotoLibrary;

// Decides availability from the library: the preferred resource's own answer, and where that
// gives none (under `auto`) a small synchronous image request without network access. The work
// runs on a worker thread, never on the GUI thread.
class MediaAvailabilityService final : public MediaAvailabilityServiceProtocol
{
public:
    enum class Strategy { automatic, resourceKVC, imageProbe };

    MediaAvailabilityService(PhotoLibrary &library, Strategy strategy);

    Strategy strategy() const { return m_strategy; }
    QCoro::Task<QHash<QString, bool>> checkAvailability(QStringList localIdentifiers) override;

    // The answer of the asset's preferred resource: photo, else video, else full-size photo, else
    // full-size video, else the first resource; none without resources or without an answer.
    static std::optional<bool> availabilityViaResource(const PhotoAsset &asset);
    // Blocks the calling thread until the library answered.
    static bool availabilityViaImageProbe(PhotoLibrary &library, const PhotoAsset &asset);
    // The whole check, blocking; safe on any thread.
    static QHash<QString, bool> evaluate(PhotoLibrary &library, Strategy strategy, const QStringList &localIdentifiers);
    // Blocks until every check started so far ended. The checks read their library from a worker
    // thread, so the objects that borrow a library and start checks over it call this as they go.
    static void waitForChecks();

private:
    QPointer<PhotoLibrary> m_library;
    const Strategy m_strategy;
};

} // namespace tavrino
