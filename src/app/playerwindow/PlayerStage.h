// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "player/SlideshowPlayerViewModel.h"
#include "player/motion/KenBurnsMotion.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tavrino {

// What a media layer showed when it was replaced; it keeps showing that while it leaves.
class MediaLayerContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Layer contents are taken by PlayerStage.")
    // A QImage; QML knows no such type.
    Q_PROPERTY(QVariant image READ imageValue CONSTANT)
    Q_PROPERTY(bool showsMapRoute READ showsMapRoute CONSTANT)
    Q_PROPERTY(bool kenBurnsApplies READ kenBurnsApplies CONSTANT)
    Q_PROPERTY(double kenBurnsScale READ kenBurnsScale CONSTANT)
    Q_PROPERTY(double kenBurnsOffsetX READ kenBurnsOffsetX CONSTANT)
    Q_PROPERTY(double kenBurnsOffsetY READ kenBurnsOffsetY CONSTANT)
    Q_PROPERTY(double panoramaProgress READ panoramaProgress CONSTANT)

public:
    struct Values
    {
        QImage image;
        bool showsMapRoute = false;
        bool kenBurnsApplies = false;
        KenBurnsFrame kenBurns;
        double panoramaProgress = 0.0;
    };

    explicit MediaLayerContent(Values values, QObject *parent = nullptr);

    QVariant imageValue() const { return m_values.image; }
    bool showsMapRoute() const { return m_values.showsMapRoute; }
    bool kenBurnsApplies() const { return m_values.kenBurnsApplies; }
    double kenBurnsScale() const { return m_values.kenBurns.scale; }
    double kenBurnsOffsetX() const { return m_values.kenBurns.offsetX; }
    double kenBurnsOffsetY() const { return m_values.kenBurns.offsetY; }
    double panoramaProgress() const { return m_values.panoramaProgress; }

private:
    Values m_values;
};

// The stage's reading of the view model: which transition the next medium runs, which layers
// and overlays are present, the motion sampled for the frame being drawn, and what the medium on
// screen showed before the current change.
//
// A new medium arrives in one call that sets the image and then the transition id, so at the
// moment the id changes the view model already holds the new image. The leaving layer must show
// the old one: the stage keeps the values as they stood when control last returned to the event
// loop, which is what the last frame showed.
class PlayerStage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrino::SlideshowPlayerViewModel *viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    // "none", "crossfade", "slideLeft" or "slideRight"; "fade" while the engine has no playlist.
    Q_PROPERTY(QString transition READ transition NOTIFY changed)
    // Milliseconds of that transition, and of the title frame's fade for the playlist it opens.
    Q_PROPERTY(int transitionDuration READ transitionDuration NOTIFY changed)
    Q_PROPERTY(int titleFrameFadeDuration READ titleFrameFadeDuration NOTIFY changed)
    // Seconds: the slide duration of the playlist the title frame opens. The engine has no playlist
    // while the frame shows, so the player's own slide duration would be the default.
    Q_PROPERTY(double titleFrameSlideDuration READ titleFrameSlideDuration NOTIFY changed)
    Q_PROPERTY(bool kenBurnsApplies READ kenBurnsApplies NOTIFY changed)
    // The view model's current image as a variant holding a QImage.
    Q_PROPERTY(QVariant image READ image NOTIFY changed)
    // The decoded photo of the item after the current one once it is prefetched, else a null
    // image: drawn ahead of its turn, its texture is on the GPU before its transition begins.
    // From the moment the show moves on until the view reports the transition has run it stays
    // the photo coming in, so the incoming layer finds that texture and no upload falls into the
    // transition's frames.
    Q_PROPERTY(QVariant upcomingImage READ upcomingImage NOTIFY upcomingImageChanged)
    Q_PROPERTY(QString mediaKind READ mediaKind NOTIFY changed)
    Q_PROPERTY(tavrino::VideoPlayer *videoPlayer READ videoPlayer NOTIFY changed)
    Q_PROPERTY(tavrino::VideoPlayer *livePhotoVideoPlayer READ livePhotoVideoPlayer NOTIFY changed)
    Q_PROPERTY(bool showsMapRoute READ showsMapRoute NOTIFY changed)
    Q_PROPERTY(bool showsVideoLayer READ showsVideoLayer NOTIFY changed)
    Q_PROPERTY(bool showsDateOverlay READ showsDateOverlay NOTIFY changed)
    Q_PROPERTY(bool showsLocationOverlay READ showsLocationOverlay NOTIFY changed)
    Q_PROPERTY(double kenBurnsScale READ kenBurnsScale NOTIFY motionChanged)
    Q_PROPERTY(double kenBurnsOffsetX READ kenBurnsOffsetX NOTIFY motionChanged)
    Q_PROPERTY(double kenBurnsOffsetY READ kenBurnsOffsetY NOTIFY motionChanged)
    Q_PROPERTY(double panoramaProgress READ panoramaProgress NOTIFY motionChanged)

public:
    explicit PlayerStage(QObject *parent = nullptr);

    SlideshowPlayerViewModel *viewModel() const { return m_viewModel; }
    void setViewModel(SlideshowPlayerViewModel *viewModel);

    [[nodiscard]] QString transition() const;
    [[nodiscard]] int transitionDuration() const;
    [[nodiscard]] int titleFrameFadeDuration() const;
    [[nodiscard]] double titleFrameSlideDuration() const;
    [[nodiscard]] bool kenBurnsApplies() const;
    [[nodiscard]] QVariant image() const;
    QVariant upcomingImage() const { return m_upcomingImage; }
    [[nodiscard]] QString mediaKind() const;
    [[nodiscard]] VideoPlayer *videoPlayer() const;
    [[nodiscard]] VideoPlayer *livePhotoVideoPlayer() const;
    [[nodiscard]] bool showsMapRoute() const;
    [[nodiscard]] bool showsVideoLayer() const;
    [[nodiscard]] bool showsDateOverlay() const;
    [[nodiscard]] bool showsLocationOverlay() const;
    double kenBurnsScale() const { return m_motion.kenBurns.scale; }
    double kenBurnsOffsetX() const { return m_motion.kenBurns.offsetX; }
    double kenBurnsOffsetY() const { return m_motion.kenBurns.offsetY; }
    double panoramaProgress() const { return m_motion.panoramaProgress; }

    // Reads the Ken Burns framing and the pan for the frame about to be drawn: motion is a
    // function of the clock, so the view calls this once per frame.
    Q_INVOKABLE void sampleMotion();

    // The content the layer on screen showed before the current change, for the layer that
    // leaves. The stage owns it until release().
    [[nodiscard]] Q_INVOKABLE tavrino::MediaLayerContent *takeLeavingContent();
    Q_INVOKABLE void release(tavrino::MediaLayerContent *content);
    // The view's layers have finished changing places.
    Q_INVOKABLE void transitionEnded();

signals:
    void viewModelChanged();
    void changed();
    void motionChanged();
    void upcomingImageChanged();

private:
    struct Motion
    {
        KenBurnsFrame kenBurns;
        double panoramaProgress = 0.0;
        friend bool operator==(const Motion &, const Motion &) = default;
    };

    Playlist *playlist() const;
    [[nodiscard]] MediaLayerContent::Values currentValues() const;
    void contentChanged();
    void scheduleSettle();
    void watchPlaylist();
    void updateUpcomingImage();

    QPointer<SlideshowPlayerViewModel> m_viewModel;
    QList<QMetaObject::Connection> m_viewModelConnections;
    QList<QMetaObject::Connection> m_playlistConnections;
    Motion m_motion;
    MediaLayerContent::Values m_settled;
    bool m_settlePending = false;
    QList<MediaLayerContent *> m_leaving;
    QImage m_upcomingImage;
    bool m_upcomingHeld = false;
};

} // namespace tavrino
