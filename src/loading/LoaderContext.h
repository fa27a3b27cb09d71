// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "loading/AssetLoaderOptions.h"
#include "loading/LoaderFiles.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/system/Scheduler.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tavrino {

class AssetLoader;

// What the loading concerns of one asset loader share. The loader owns it and its concerns; a
// concern's coroutine checks the loader still exists after every wait before it touches either.
struct LoaderContext
{
    // Tells of every change through its signals.
    AssetLoader &loader;
    QPointer<PhotoLibrary> library;
    Scheduler &scheduler;
    // With every default filled in.
    AssetLoaderOptions options;
    // Shared with the writes in flight, which may outlive the loader.
    std::shared_ptr<LoaderFiles> files;
    std::shared_ptr<MediaAvailabilityServiceProtocol> availability;
    // The item on screen: the last one loaded or named by a prefetch.
    std::optional<QString> currentIdentifier;
};

} // namespace tavrino
