// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoAsset.h"
#include "platform/photos/VideoRequest.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcorotask.h>

#include <initializer_list>
#include <optional>

namespace tavrino {

struct LoaderContext;

// Writes library resources (video files, Live Photo clips) into the loader's private folder.
class ResourceFileWriter
{
public:
    explicit ResourceFileWriter(const LoaderContext &context) : m_context(context) {}

    // The first resource of the first of `types` that the asset has.
    [[nodiscard]] static std::optional<PhotoResource> firstOf(const QList<PhotoResource> &resources,
                                                              std::initializer_list<ResourceType> types);

    // Writes under a temporary name and renames into place, so a file found there is always
    // complete. The write is never cancelled; true once the file stands at `finalPath`. Both log
    // lines take the name `n` and a text.
    [[nodiscard]] QCoro::Task<bool> write(PhotoResource resource, QString finalPath, QByteArray n,
                                          const char *failedFormat, const char *writtenFormat,
                                          DownloadProgressHandler progress = {});

private:
    const LoaderContext &m_context;
};

} // namespace tavrino
