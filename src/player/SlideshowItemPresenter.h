// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/MediaKind.h"
#include "platform/media/VideoPlayer.h"
#include "platform/system/CancelToken.h"
#include "platform/system/Scheduler.h"
#include "player/ShownVideoPlayers.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrino {

class AssetLoader;
class KenBurnsMotion;
class MediaItem;
class PanoramaPan;
class PhotoLibrary;
class PlayerOverlays;
class Playlist;
class SlideshowPlaybackEngine;
class VideoItem;
struct LoadedAsset;

// Loads the item the engine reports through the asset loader and puts it on screen: a photo with
// its Ken Burns motion, a panorama with its pan, a Live Photo's still with its clip, a video's
// player, or a failed load's German message, which moves on by itself after a slide while the
// show plays. Once an item is on screen it prefetches the items after it and shows its overlays.
//
// GUI thread only. Each load replaces the one before; a load whose item is no longer the engine's
// current one changes nothing. Every item and route slide put on screen starts a new generation,
// and every timer and player watch carries the generation it was armed for, so one of an item
// that is gone does nothing. Notifies only on change, except the transition, which is news on
// every assignment.
class SlideshowItemPresenter : public QObject
{
    Q_OBJECT

public:
    static constexpr double loadingIndicatorDelaySeconds = 0.25;

    // What the presenter works with and does not own. All must outlive it.
    struct Parts
    {
        SlideshowPlaybackEngine &engine;
        AssetLoader &loader;
        PhotoLibrary &library;
        Scheduler &scheduler;
        KenBurnsMotion &kenBurns;
        PanoramaPan &panorama;
        PlayerOverlays &overlays;
        ShownVideoPlayers::Factory videoPlayers;
    };

    // How the player around it takes part in a load.
    struct Hooks
    {
        // Runs before a present item loads; true when a route slide stands in for the item, which
        // then is not loaded.
        std::function<bool(MediaItem &item)> showsRouteInstead;
        // Moves the show on as the user's next does: after a failed load's slide, and at the end
        // of a Live Photo's clip that is shown without its still.
        std::function<void()> skip;
    };

    SlideshowItemPresenter(Parts parts, Hooks hooks, QObject *parent = nullptr);

    [[nodiscard]] ShownVideoPlayers &players() const { return *m_players; }
    [[nodiscard]] const QImage &currentImage() const { return m_currentImage; }
    [[nodiscard]] MediaKind currentMediaKind() const { return m_currentMediaKind; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] bool showLoadingIndicator() const { return m_showLoadingIndicator; }
    [[nodiscard]] const std::optional<QString> &loadingError() const { return m_loadingError; }
    [[nodiscard]] QSizeF currentAssetSize() const { return m_currentAssetSize; }
    [[nodiscard]] QUuid transitionId() const { return m_transitionId; }
    // The generation of what is on screen.
    [[nodiscard]] quint64 generation() const { return m_generation; }
    [[nodiscard]] int loadsInFlight() const { return m_loadsInFlight; }
    [[nodiscard]] bool hasErrorAutoSkipTimer() const { return m_errorAutoSkipTimer.isActive(); }

    // Loads `item` on the next turn, replacing the running load; none clears the display.
    void load(MediaItem *item);
    // Loads the engine's current item, read when the load runs on the next turn.
    void loadCurrentItem();
    void stopLoad();
    // A route slide replaces the item on screen: its motion, slide timer and loading state end.
    void showRouteSlide();
    void stopVideoPlayers();
    void cancelErrorAutoSkip();
    void pauseMedia();
    // Plays the video or clip on screen again; while the show plays it also watches the end of one
    // that was first shown while paused.
    void resumeMedia();
    // The video layer is on screen: while the show plays the video starts and its end is watched.
    void videoLayerShown();
    // Ends the running load, the end watches and the failure's auto-skip.
    void cleanup();

    // Where the data of an item that failed to load lies: on this machine's disk, in a library
    // folder that has gone, or elsewhere (a network share, a cloud placeholder, a volume that is
    // away).
    enum class StorageReach { local, libraryFolderMissing, elsewhere };

    // The German message of a failed load of that kind. Only data that cannot be reached gets a
    // hint at its storage location; a damaged file on this machine gets the plain message.
    static QString loadingErrorMessage(MediaKind kind, StorageReach reach);

signals:
    void currentImageChanged();
    void currentMediaKindChanged();
    void isLoadingChanged();
    void showLoadingIndicatorChanged();
    void loadingErrorChanged();
    void currentAssetSizeChanged();
    void transitionIdChanged();

private:
    struct Task
    {
        std::shared_ptr<CancelSource> cancel;
        void stop()
        {
            if (cancel)
                cancel->cancel();
        }
    };

    Playlist *playlist() const;
    double slideDuration() const;
    bool travelInfoEnabled() const;
    bool skipsLivePhotoStill() const;
    std::optional<double> maxVideoDuration() const;

    static QCoro::Task<> loadAndShowItem(QPointer<SlideshowItemPresenter> self, QPointer<MediaItem> item,
                                         std::shared_ptr<CancelSource> cancel);
    bool isCurrent(const QString &localIdentifier, const CancelSource &cancel) const;
    void beginLoading(MediaItem &item);
    void showLoaded(MediaItem &item, const LoadedAsset &asset, bool skipStill);
    void showLivePhoto(MediaItem &item, std::shared_ptr<VideoItem> clip, const QImage &still);
    void showFailure(MediaKind kind, const QString &localIdentifier);
    StorageReach storageReach(const QString &localIdentifier) const;
    void finishLoad(MediaItem &item);
    void finishShowingItem(MediaItem &item);
    void clearDisplay();

    void animateTransition();
    void startMotion();
    // Cancels the motion and forgets it, so that no resume revives it.
    void resetMotion();
    void cancelLoadingIndicator();
    void updateAssetSize(const QString &localIdentifier);

    VideoPlayer *makePlayer(std::shared_ptr<VideoItem> item, QSizeF referenceSize);
    void handleVideoEnd(quint64 generation);
    void handleLivePhotoVideoEnd(quint64 generation);
    void handlePlayerFailed(quint64 generation, VideoPlayer *player);
    void armErrorAutoSkip();

    void setCurrentImage(QImage image);
    void setCurrentMediaKind(MediaKind kind);
    void setLoading(bool loading);
    void setShowLoadingIndicator(bool show);
    void setLoadingError(std::optional<QString> error);
    void setCurrentAssetSize(QSizeF size);

    SlideshowPlaybackEngine *m_engine;
    AssetLoader *m_assetLoader;
    PhotoLibrary &m_library;
    Scheduler &m_scheduler;
    KenBurnsMotion *m_kenBurns;
    PanoramaPan *m_panorama;
    PlayerOverlays *m_overlays;
    Hooks m_hooks;
    ShownVideoPlayers *m_players = nullptr;

    QImage m_currentImage;
    MediaKind m_currentMediaKind = MediaKind::photo;
    bool m_isLoading = false;
    bool m_showLoadingIndicator = false;
    ScheduledTimer m_loadingIndicatorTask;
    std::optional<QString> m_loadingError;
    QSizeF m_currentAssetSize{16, 9};
    QUuid m_transitionId;

    ScheduledTimer m_errorAutoSkipTimer;
    Task m_currentLoadTask;
    // Counts the items and route slides put on screen; timers armed for an earlier one are stale.
    quint64 m_generation = 0;
    int m_loadsInFlight = 0;
};

} // namespace tavrino
