// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "library/AlbumBrowserService.h"

#include <QObject>
#include <QtQml/qqml.h>

// The library services the screens reach, named in the module Tavrino; the library knows
// nothing of QML, and the application makes every instance.
namespace tavrino {

struct AlbumBrowserServiceForeign
{
    Q_GADGET
    QML_FOREIGN(tavrino::AlbumBrowserService)
    QML_NAMED_ELEMENT(AlbumBrowserService)
    QML_UNCREATABLE("The application makes the one album browser.")
};

} // namespace tavrino
