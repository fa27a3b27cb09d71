// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tavrino {

// Where the index found an asset's data: absolute paths below the library root, resolved from a
// local identifier through the index only. Readers must open these read-only.
struct AssetFiles
{
    QString filePath;
    qint64 fileSize = 0;
    // A same-stem clip beside the image (Live Photo), empty when there is none.
    QString pairedVideoPath;
    // A motion-photo clip embedded in filePath: its byte range; length 0 when there is none.
    qint64 embeddedVideoOffset = 0;
    qint64 embeddedVideoLength = 0;
    // The file had far fewer allocated blocks than its size when scanned (a cloud placeholder).
    bool sparse = false;
    // The share or drive the files live on is mounted below the library but not connected now.
    bool disconnected = false;

    bool hasPairedVideo() const { return !pairedVideoPath.isEmpty() || embeddedVideoLength > 0; }
};

// Resolves a local identifier to its files; none for identifiers the index does not hold.
// Safe to call from any thread.
using AssetFileResolver = std::function<std::optional<AssetFiles>(const QString &localIdentifier)>;

} // namespace tavrino
