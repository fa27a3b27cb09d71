// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaKind.h"

namespace tavrino {

struct PhotoAsset;

// Videos are videos whatever their subtypes; an image is a Live Photo before it is a panorama;
// anything else is a photo.
MediaKind mediaKindOfAsset(const PhotoAsset &asset);

} // namespace tavrino
