// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/PlayerControlsModel.h"

#include "app/playerwindow/PlayerViewCommands.h"
#include "model/Playlist.h"
#include "player/SlideshowPlayerViewModel.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace tavrino {

// Presents a player view model to the control bar without caching its state: each getter reads the
// view model, its engine, overlays or route when called, and gives false or an empty text when
// there is no view model. setViewModel() ties their change signals to the single stateChanged(),
// upon which bindings read the getters again. The bar's actions run through
// performControlAction(), while close() takes its own path.
PlayerControlsModel::PlayerControlsModel(QObject *parent) : QObject(parent) {}

void PlayerControlsModel::setViewModel(SlideshowPlayerViewModel *viewModel)
{
    if (m_viewModel == viewModel)
        return;
    // The old view model may live on after the switch, so its connections are cut one by one;
    // otherwise its changes would still trigger stateChanged() here.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // Kept apart from the list because it is also replaced whenever the engine changes playlist,
    // while the others last as long as the view model is set.
    disconnect(m_playlistConnection);
    m_viewModel = viewModel;
    if (viewModel) {
        SlideshowPlaybackEngine *engine = viewModel->engine();
        const auto changed = [this] { emit stateChanged(); };
        // QPointer is already cleared when destroyed() is emitted, so getters called from that
        // signal see no view model and return their empty values.
        m_connections << connect(viewModel, &QObject::destroyed, this, changed)
                      << connect(viewModel, &SlideshowPlayerViewModel::settingsChanged, this, changed)
                      << connect(viewModel, &SlideshowPlayerViewModel::showTitleFrameChanged, this, changed)
                      << connect(viewModel->overlays(), &PlayerOverlays::locationOverlayTextChanged, this, changed)
                      << connect(viewModel->route(), &TravelRoute::mapRouteDataChanged, this, changed);
        // One loop can serve these because the signals share a single member pointer type; a
        // signal with another signature needs its own connect call.
        for (auto signal :
             {&SlideshowPlaybackEngine::isPlayingChanged, &SlideshowPlaybackEngine::isShuffleEnabledChanged,
              &SlideshowPlaybackEngine::repeatModeChanged, &SlideshowPlaybackEngine::currentItemChanged,
              &SlideshowPlaybackEngine::currentIndexChanged, &SlideshowPlaybackEngine::shufflePositionChanged})
            m_connections << connect(engine, signal, this, changed);
        // The new playlist is watched before observers hear of the change. The captured engine is
        // the sender itself, so it exists whenever this runs.
        m_connections << connect(engine, &SlideshowPlaybackEngine::currentPlaylistChanged, this, [this, engine] {
            watchPlaylist(engine->currentPlaylist());
            emit stateChanged();
        });
        // The signal above reports later changes only; a playlist the engine already has must be
        // picked up here.
        watchPlaylist(engine->currentPlaylist());
    }
    // Both are needed: viewModel is notified by the first, the remaining properties by the second.
    // They are emitted for a null view model too, so the bar resets.
    emit viewModelChanged();
    emit stateChanged();
}

void PlayerControlsModel::watchPlaylist(Playlist *playlist)
{
    // Harmless when nothing was connected yet. With a null playlist this is all that happens, and
    // no playlist is watched afterwards.
    disconnect(m_playlistConnection);
    if (playlist)
        m_playlistConnection = connect(playlist, &Playlist::itemsStorageChanged, this, [this] { emit stateChanged(); });
}

bool PlayerControlsModel::isPlaying() const
{
    return m_viewModel && m_viewModel->engine()->isPlaying();
}

bool PlayerControlsModel::isShuffleEnabled() const
{
    return m_viewModel && m_viewModel->engine()->isShuffleEnabled();
}

bool PlayerControlsModel::isRepeatAll() const
{
    return m_viewModel && m_viewModel->engine()->repeatMode() == RepeatMode::all;
}

bool PlayerControlsModel::isMuted() const
{
    return m_viewModel && m_viewModel->isMuted();
}

bool PlayerControlsModel::showsPlace() const
{
    return m_viewModel && m_viewModel->overlays()->locationOverlayText().has_value()
        && !m_viewModel->route()->hasMapRoute();
}

QString PlayerControlsModel::placeText() const
{
    // showsPlace() has established that the view model and the text are present, so the optional
    // is not empty when dereferenced.
    return showsPlace() ? *m_viewModel->overlays()->locationOverlayText() : QString();
}

bool PlayerControlsModel::showsPosition() const
{
    return m_viewModel && !m_viewModel->showTitleFrame() && m_viewModel->engine()->progress().has_value();
}

QString PlayerControlsModel::positionText() const
{
    if (!showsPosition())
        return {};
    const auto progress = *m_viewModel->engine()->progress();
    const QLocale locale;
    // Both numbers follow the default locale, including its digit grouping: position 3 of 1200
    // reads "3/1.200" in a German locale.
    return locale.toString(progress.position) + u'/' + locale.toString(progress.total);
}

QString PlayerControlsModel::positionAccessibleText() const
{
    if (!showsPosition())
        return {};
    const auto progress = *m_viewModel->engine()->progress();
    const QLocale locale;
    // Both arguments are substituted in one pass; position 3 of 12 gives "Medium 3 von 12".
    return u"Medium %1 von %2"_s.arg(locale.toString(progress.position), locale.toString(progress.total));
}

void PlayerControlsModel::performControlAction(const std::function<void(SlideshowPlayerViewModel &)> &action)
{
    if (!m_viewModel)
        return;
    // The action comes first, so the auto-hide countdown restarts after its effects. Without a
    // view model neither step runs.
    action(*m_viewModel);
    m_viewModel->revealControls();
}

void PlayerControlsModel::toggleShuffle()
{
    performControlAction([](SlideshowPlayerViewModel &model) {
        SlideshowPlaybackEngine *engine = model.engine();
        // Read before the switch, because afterwards the engine reports the new state and the test
        // below would be reversed.
        const bool wasOn = engine->isShuffleEnabled();
        engine->setShuffleEnabled(!wasOn);
        if (!wasOn)
            engine->generateShuffleOrder();
    });
}

void PlayerControlsModel::previous()
{
    // A member function pointer fits the std::function parameter: it is called on the view model
    // passed as the argument.
    performControlAction(&SlideshowPlayerViewModel::previous);
}

void PlayerControlsModel::togglePlayPause()
{
    performControlAction(&SlideshowPlayerViewModel::togglePlayPause);
}

void PlayerControlsModel::next()
{
    performControlAction(&SlideshowPlayerViewModel::next);
}

void PlayerControlsModel::toggleRepeat()
{
    performControlAction([](SlideshowPlayerViewModel &model) {
        SlideshowPlaybackEngine *engine = model.engine();
        // Any mode other than all becomes all, so the button has just two outcomes and
        // isRepeatAll() tells which one applies.
        engine->setRepeatMode(engine->repeatMode() == RepeatMode::all ? RepeatMode::off : RepeatMode::all);
    });
}

void PlayerControlsModel::toggleMute()
{
    performControlAction(&SlideshowPlayerViewModel::toggleMute);
}

void PlayerControlsModel::close()
{
    // Skips performControlAction(), so the controls are not revealed again by this model. The
    // pointer is handed on as it is, null included.
    PlayerViewCommands::closePlayer(m_viewModel);
}

} // namespace tavrino
