// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/ModelSchema.h"
#include "player/LocationNameService.h"
#include "playlists/LibraryServices.h"
#include "support/FakePhotoLibrary.h"
#include "support/TemporaryStore.h"

#include <QQmlEngine>

namespace tavrino::test {

// The library services over a temporary store (saved only by hand) and a fake library, all on
// the store's fake clock and scheduler.
struct SidebarServices
{
    TemporaryStore store{ModelSchema::schema()};
    FakePhotoLibrary library{store.scheduler};
    QQmlEngine engine;
    LibraryServices services{{store.context(), library, store.clock, store.scheduler, LocationNameService::shared()},
                             engine};
};

} // namespace tavrino::test
