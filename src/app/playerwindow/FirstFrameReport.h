// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QQuickItem;
class QQuickWindow;

namespace tavrino {

class SlideshowPlayerViewModel;

// Tells once when a player window has put its first photo on screen: the first frame the window
// presents that was synchronized from items drawing the view model's image. A frame already on
// its way to the screen when the image arrived does not show it, nor does one in which the photo
// is still fully transparent at the start of its transition. The time handed on is that frame's
// presentation, taken on the render thread as it happens: the GUI thread hears of it a frame or
// more later.
class FirstFrameReport : public QObject
{
    Q_OBJECT

public:
    using Shown = std::function<void(std::chrono::steady_clock::time_point presented)>;

    FirstFrameReport(QQuickWindow &window, SlideshowPlayerViewModel &viewModel, Shown shown, QObject *parent = nullptr);

    // Whether an item under `root` draws `image` where it can be seen: a photo item showing it
    // with a size, itself and every item above it visible and not fully transparent, and none of
    // them clipping it to a pixel or less.
    [[nodiscard]] static bool drawsImage(const QQuickItem &root, const QImage &image);

    // Milliseconds since this process was started by the kernel, from the start time in a
    // /proc/<pid>/stat text (ticks since boot, counted with the boot clock). None when the text
    // cannot be read.
    [[nodiscard]] static std::optional<qint64> millisecondsSinceStart(const QByteArray &procStat,
                                                                      qint64 bootMilliseconds, long ticksPerSecond);
    // The same for this process at `when`, a moment that has passed.
    [[nodiscard]] static std::optional<qint64> millisecondsSinceProcessStart(
        std::chrono::steady_clock::time_point when = std::chrono::steady_clock::now());

private:
    void imageChanged();
    void animated();

    QPointer<QQuickWindow> m_window;
    QPointer<SlideshowPlayerViewModel> m_viewModel;
    Shown m_shown;
    QMetaObject::Connection m_image;
    QMetaObject::Connection m_animated;
    QMetaObject::Connection m_sync;
    QMetaObject::Connection m_frame;
    // Set on the GUI thread once a frame's items draw the photo, before that frame synchronizes.
    std::atomic<bool> m_drawn = false;
    std::atomic<bool> m_synced = false;
};

} // namespace tavrino
