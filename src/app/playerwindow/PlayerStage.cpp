// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/PlayerStage.h"

#include "model/PlaylistSettings.h"
#include "player/PlayerOverlays.h"
#include "player/TravelRoute.h"
#include "player/motion/KenBurnsMotion.h"
#include "player/motion/MotionTiming.h"
#include "player/motion/PanoramaPan.h"

using namespace Qt::StringLiterals;

namespace tavrino {

// Supplies the view's media layers with the player's state. Most getters read the view model live,
// but three things are stored because their timing matters: the sampled motion, the upcoming photo
// and m_settled, a snapshot that trails the live state until the event loop turns. Content and
// motion changes both schedule a new snapshot, and takeLeavingContent() copies the last one for
// the outgoing layer. The view in turn calls sampleMotion() for each frame, transitionEnded()
// after a transition and release() for content it took.
MediaLayerContent::MediaLayerContent(Values values, QObject *parent) : QObject(parent), m_values(std::move(values)) {}

PlayerStage::PlayerStage(QObject *parent) : QObject(parent) {}

void PlayerStage::setViewModel(SlideshowPlayerViewModel *viewModel)
{
    if (m_viewModel == viewModel)
        return;
    for (const auto &connection : std::as_const(m_viewModelConnections))
        disconnect(connection);
    m_viewModelConnections.clear();
    m_viewModel = viewModel;
    if (viewModel) {
        auto *vm = viewModel;
        auto &c = m_viewModelConnections;
        // Signals that affect a field of MediaLayerContent::Values go to contentChanged(), which
        // also renews the snapshot. Those that only affect live getters go straight to changed().
        c << connect(vm, &SlideshowPlayerViewModel::currentImageChanged, this, &PlayerStage::contentChanged);
        c << connect(vm, &SlideshowPlayerViewModel::currentMediaKindChanged, this, &PlayerStage::contentChanged);
        c << connect(vm->route(), &TravelRoute::mapRouteDataChanged, this, &PlayerStage::contentChanged);
        c << connect(vm, &SlideshowPlayerViewModel::currentVideoPlayerChanged, this, &PlayerStage::changed);
        c << connect(vm, &SlideshowPlayerViewModel::currentLivePhotoVideoPlayerChanged, this, &PlayerStage::changed);
        c << connect(vm, &SlideshowPlayerViewModel::showLoadingIndicatorChanged, this, &PlayerStage::changed);
        c << connect(vm, &SlideshowPlayerViewModel::showControlsChanged, this, &PlayerStage::changed);
        c << connect(vm, &SlideshowPlayerViewModel::showTitleFrameChanged, this, &PlayerStage::changed);
        c << connect(vm->overlays(), &PlayerOverlays::showDateOverlayChanged, this, &PlayerStage::changed);
        c << connect(vm->overlays(), &PlayerOverlays::dateOverlayTextChanged, this, &PlayerStage::changed);
        c << connect(vm->overlays(), &PlayerOverlays::locationOverlayTextChanged, this, &PlayerStage::changed);
        // Each of these reads the complete motion again; sampleMotion() compares it with the last
        // sample, so repeated signals for the same framing notify only once.
        c << connect(vm->kenBurns(), &KenBurnsMotion::kenBurnsDisplayScaleChanged, this, &PlayerStage::sampleMotion);
        c << connect(vm->kenBurns(), &KenBurnsMotion::kenBurnsDisplayOffsetXChanged, this, &PlayerStage::sampleMotion);
        c << connect(vm->kenBurns(), &KenBurnsMotion::kenBurnsDisplayOffsetYChanged, this, &PlayerStage::sampleMotion);
        c << connect(vm->panorama(), &PanoramaPan::panoramaProgressChanged, this, &PlayerStage::sampleMotion);
        // The new playlist's settings are watched before bindings read again. It counts as a
        // content change because kenBurnsApplies() depends on those settings.
        c << connect(vm->engine(), &SlideshowPlaybackEngine::currentPlaylistChanged, this, [this] {
            watchPlaylist();
            contentChanged();
        });
        // A prefetch ends after its photo went into the cache.
        c << connect(&vm->assetLoader(), &AssetLoader::prefetchingIdentifiersChanged, this,
                     &PlayerStage::updateUpcomingImage);
        // From here the engine's next item is the one after the incoming photo. The hold makes
        // updateUpcomingImage() return early, so that the incoming photo is not replaced before
        // transitionEnded().
        c << connect(vm->engine(), &SlideshowPlaybackEngine::currentItemChanged, this,
                     [this] { m_upcomingHeld = true; });
        // These can change which item comes next while the current item stays the same.
        for (const auto signal :
             {&SlideshowPlaybackEngine::isShuffleEnabledChanged, &SlideshowPlaybackEngine::repeatModeChanged,
              &SlideshowPlaybackEngine::shuffledIndicesChanged})
            c << connect(vm->engine(), signal, this, &PlayerStage::updateUpcomingImage);
    }
    // Runs for a null view model as well: the old playlist's connections are dropped and
    // playlist() then returns null.
    watchPlaylist();
    updateUpcomingImage();
    sampleMotion();
    // Set directly instead of through the queue, so content of the previous view model cannot be
    // handed out as leaving content. It follows sampleMotion() because currentValues() copies
    // m_motion.
    m_settled = currentValues();
    emit viewModelChanged();
    emit changed();
}

Playlist *PlayerStage::playlist() const
{
    return m_viewModel ? m_viewModel->engine()->currentPlaylist() : nullptr;
}

void PlayerStage::watchPlaylist()
{
    for (const auto &connection : std::as_const(m_playlistConnections))
        disconnect(connection);
    m_playlistConnections.clear();
    Playlist *current = playlist();
    if (!current)
        return;
    PlaylistSettings *settings = current->settings();
    // The transition is not part of the snapshot, so changed() is enough; the Ken Burns switch is,
    // so it takes contentChanged().
    m_playlistConnections << connect(settings, &PlaylistSettings::transitionRawValueChanged, this,
                                     &PlayerStage::changed);
    m_playlistConnections << connect(settings, &PlaylistSettings::kenBurnsEnabledChanged, this,
                                     &PlayerStage::contentChanged);
}

void PlayerStage::transitionEnded()
{
    // Must be cleared first, or the update below would return without doing anything.
    m_upcomingHeld = false;
    updateUpcomingImage();
}

void PlayerStage::updateUpcomingImage()
{
    if (m_upcomingHeld)
        return;
    QImage upcoming;
    if (m_viewModel) {
        const QList<MediaItem *> next = m_viewModel->engine()->upcomingItems(1);
        // An empty list, a null item or a photo not yet cached leaves the image null, which clears
        // the previous one.
        if (!next.isEmpty() && next.first()) {
            const std::optional<LoadedAsset> cached = m_viewModel->assetLoader().assetCache().peek(
                next.first()->localIdentifier());
            if (cached)
                upcoming = cached->image;
        }
    }
    // Copies of a QImage that share their pixels have the same key, and null images have key 0, so
    // this detects an unchanged photo without comparing pixels.
    if (upcoming.cacheKey() == m_upcomingImage.cacheKey())
        return;
    m_upcomingImage = std::move(upcoming);
    emit upcomingImageChanged();
}

namespace {

int durationOf(SlideTransition transition)
{
    switch (transition) {
    case SlideTransition::none:
        return 0;
    case SlideTransition::slideLeft:
    case SlideTransition::slideRight:
        return 300;
    case SlideTransition::crossfade:
        return 500;
    }
    // Reached only by a value outside the enumerators. Having no default label lets compilers warn
    // when a new transition is not handled above.
    return 500;
}

} // namespace

int PlayerStage::transitionDuration() const
{
    Playlist *current = playlist();
    // Without a playlist the length is 500 ms, to go with the "fade" that transition() returns in
    // that case.
    return current ? durationOf(current->settings()->transition()) : 500;
}

int PlayerStage::titleFrameFadeDuration() const
{
    Playlist *pending = m_viewModel ? m_viewModel->pendingPlaylist() : nullptr;
    // Reads the pending playlist, not the engine's current one; with none pending the fade takes
    // no time, unlike the 500 ms above.
    return pending ? durationOf(pending->settings()->transition()) : 0;
}

double PlayerStage::titleFrameSlideDuration() const
{
    return slideDuration(m_viewModel ? m_viewModel->pendingPlaylist() : nullptr);
}

QString PlayerStage::transition() const
{
    Playlist *current = playlist();
    if (!current)
        return u"fade"_s;
    switch (current->settings()->transition()) {
    case SlideTransition::none:
        return u"none"_s;
    case SlideTransition::crossfade:
        return u"crossfade"_s;
    case SlideTransition::slideLeft:
        return u"slideLeft"_s;
    case SlideTransition::slideRight:
        return u"slideRight"_s;
    }
    // Matches the fallback in durationOf(): an unexpected value runs as a crossfade of 500 ms, so
    // name and length agree.
    return u"crossfade"_s;
}

bool PlayerStage::kenBurnsApplies() const
{
    Playlist *current = playlist();
    // A non-null playlist implies a view model, since playlist() gets it from there; that is why
    // m_viewModel is not tested again.
    return current && current->settings()->kenBurnsEnabled() && m_viewModel->currentMediaKind() == MediaKind::photo;
}

QVariant PlayerStage::image() const
{
    // No view model gives an invalid variant, whereas a view model without a photo gives a valid
    // variant holding a null image.
    return m_viewModel ? QVariant(m_viewModel->currentImage()) : QVariant();
}

QString PlayerStage::mediaKind() const
{
    return m_viewModel ? m_viewModel->currentMediaKindName() : QString();
}

VideoPlayer *PlayerStage::videoPlayer() const
{
    return m_viewModel ? m_viewModel->currentVideoPlayer() : nullptr;
}

VideoPlayer *PlayerStage::livePhotoVideoPlayer() const
{
    return m_viewModel ? m_viewModel->currentLivePhotoVideoPlayer() : nullptr;
}

bool PlayerStage::showsMapRoute() const
{
    return m_viewModel && m_viewModel->route()->hasMapRoute();
}

bool PlayerStage::showsVideoLayer() const
{
    return m_viewModel && m_viewModel->currentVideoPlayer() && !m_viewModel->showLoadingIndicator();
}

bool PlayerStage::showsDateOverlay() const
{
    return m_viewModel && m_viewModel->overlays()->showDateOverlay()
        && m_viewModel->overlays()->dateOverlayText().has_value();
}

bool PlayerStage::showsLocationOverlay() const
{
    // Gives way to the controls, whose model offers the same place text, and to the title frame
    // and map route.
    return m_viewModel && m_viewModel->overlays()->locationOverlayText().has_value() && !m_viewModel->showControls()
        && !m_viewModel->showTitleFrame() && !m_viewModel->route()->hasMapRoute();
}

MediaLayerContent::Values PlayerStage::currentValues() const
{
    if (!m_viewModel)
        return {};
    // Motion comes from the last sample and not from the clock, so the snapshot holds the framing
    // the bindings were given.
    return {m_viewModel->currentImage(), showsMapRoute(), kenBurnsApplies(), m_motion.kenBurns,
            m_motion.panoramaProgress};
}

void PlayerStage::sampleMotion()
{
    if (!m_viewModel)
        return;
    const Motion motion{m_viewModel->kenBurns()->currentFrame(), m_viewModel->panorama()->currentProgress()};
    // An unchanged sample, as when motion stands still, causes no notification and no new
    // snapshot.
    if (motion == m_motion)
        return;
    m_motion = motion;
    emit motionChanged();
    scheduleSettle();
}

void PlayerStage::contentChanged()
{
    emit changed();
    scheduleSettle();
}

void PlayerStage::scheduleSettle()
{
    // Several changes in one call share one queued snapshot: a new image and a new media kind call
    // this twice but post once.
    if (m_settlePending)
        return;
    m_settlePending = true;
    // Has to be queued: a direct call would overwrite the old content before the view could take
    // it. With this as context, the call is dropped if the stage is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_settlePending = false;
            m_settled = currentValues();
        },
        Qt::QueuedConnection);
}

MediaLayerContent *PlayerStage::takeLeavingContent()
{
    // Copies m_settled, so the view has to ask before the queued snapshot runs; later it would get
    // the new medium. The parent deletes content that was never released and keeps the QML engine
    // from claiming it.
    auto *content = new MediaLayerContent(m_settled, this);
    m_leaving << content;
    return content;
}

void PlayerStage::release(MediaLayerContent *content)
{
    // Only content still in the list is deleted, so null or a second release does nothing.
    // deleteLater() postpones the deletion until QML code now running has returned.
    if (m_leaving.removeOne(content))
        content->deleteLater();
}

} // namespace tavrino
