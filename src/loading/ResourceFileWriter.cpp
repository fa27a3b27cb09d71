// SPDX-License-Identifier: GPL-3.0-or-later
#include "loading/ResourceFileWriter.h"

#include "loading/AssetLoader.h"
#include "loading/AssetLoaderLog.h"
#include "loading/LibraryRequest.h"
#include "loading/LoaderContext.h"

#include <QFileInfo>

namespace tavrino {

// Picks a resource of an asset and has the library write it to disk. The data goes to a temporary
// path first, and LoaderFiles moves it to the final path only after the library reports no error.
// Every outcome ends in one bool for the awaiting caller, with the reason for a failure going to
// the log.
std::optional<PhotoResource> ResourceFileWriter::firstOf(const QList<PhotoResource> &resources,
                                                         std::initializer_list<ResourceType> types)
{
    // The order of the types outranks that of the resources: with types {video, pairedVideo} and
    // resources [pairedVideo, video], the video is returned.
    for (const ResourceType type : types) {
        for (const PhotoResource &resource : resources) {
            if (resource.type == type)
                return resource;
        }
    }
    return std::nullopt;
}

QCoro::Task<bool> ResourceFileWriter::write(PhotoResource resource, QString finalPath, QByteArray n,
                                            const char *failedFormat, const char *writtenFormat,
                                            DownloadProgressHandler progress)
{
    const QString temporaryPath = m_context.files->temporaryPath();
    // Copied into locals because the loader can go while the write runs; the completion reaches it
    // through this pointer and does not touch m_context.
    QPointer<AssetLoader> self(&m_context.loader);
    QPointer<PhotoLibrary> library = m_context.library;
    // The folder outlives the loader until the write has ended, so the write's file can go then.
    std::shared_ptr<LoaderFiles> files = m_context.files;
    const bool written = co_await awaitCallback<bool>([&](std::function<void(bool)> resume) {
        // Without either path there is nowhere to write, so the caller is resumed with false and
        // the library is not asked at all.
        if (finalPath.isEmpty() || temporaryPath.isEmpty()) {
            qCCritical(lcAssetLoader).noquote()
                << QString::asprintf(failedFormat, n.constData(), "Der Ordner f\u00fcr tempor\u00e4re Dateien fehlt.");
            resume(false);
            return;
        }
        ResourceWriteOptions options;
        options.networkAccessAllowed = true;
        options.progressHandler = std::move(progress);
        library->writeResource(
            resource, temporaryPath, options,
            firstCallOnly(ResourceWriteCompletion([self, files, resume, n, temporaryPath, finalPath, failedFormat,
                                                   writtenFormat, owner = resource.assetLocalIdentifier](
                                                      const std::optional<PhotoError> &error) {
                if (!self) {
                    // Nobody waits for the file any more, and nothing failed that a line could tell.
                    files->remove(temporaryPath);
                    resume(false);
                    return;
                }
                std::optional<PhotoError> failure = error;
                // A file that cannot be put in place counts as a failed write, so both kinds of
                // failure share the log line and the removal below.
                if (!failure && !files->adopt(temporaryPath, finalPath, owner))
                    failure = PhotoError{PhotoError::writeFailed,
                                         QStringLiteral("Die Datei konnte nicht geschrieben werden.")};
                if (failure) {
                    qCCritical(lcAssetLoader).noquote()
                        << QString::asprintf(failedFormat, n.constData(), qUtf8Printable(failure->message));
                    // Removed before the caller resumes, so that a failed attempt leaves no
                    // partial file behind for a retry to add to.
                    files->remove(temporaryPath);
                    resume(false);
                    return;
                }
                qCDebug(lcAssetLoader).noquote()
                    << QString::asprintf(writtenFormat, n.constData(), qUtf8Printable(QFileInfo(finalPath).fileName()));
                resume(true);
            })));
    });
    co_return written;
}

} // namespace tavrino
