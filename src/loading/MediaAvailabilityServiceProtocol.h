// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

namespace tavrino {

// Tells for local identifiers whether the asset's data is on this machine. Every requested
// identifier gets one entry: true when local, false when not, and false when no asset has it.
// Called and resumed on the GUI thread.
class MediaAvailabilityServiceProtocol
{
public:
    virtual ~MediaAvailabilityServiceProtocol() = default;
    virtual QCoro::Task<QHash<QString, bool>> checkAvailability(QStringList localIdentifiers) = 0;
};

} // namespace tavrino
