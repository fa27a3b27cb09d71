// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <optional>

class QQuickWindow;

namespace tavrino {

class SlideshowPlayerViewModel;

// Tells once when a player window has put its first photo on screen: the first frame the window
// presents that was synchronized from its items after its view model had an image. A frame
// already on its way to the screen when the image arrived does not show it yet.
class FirstFrameReport : public QObject
{
    Q_OBJECT

public:
    FirstFrameReport(QQuickWindow &window, SlideshowPlayerViewModel &viewModel, std::function<void()> shown,
                     QObject *parent = nullptr);

    // Milliseconds since this process was started by the kernel, from the start time in a
    // /proc/<pid>/stat text (ticks since boot, counted with the boot clock). None when the text
    // cannot be read.
    [[nodiscard]] static std::optional<qint64> millisecondsSinceStart(const QByteArray &procStat,
                                                                      qint64 bootMilliseconds, long ticksPerSecond);
    // The same for this process now.
    [[nodiscard]] static std::optional<qint64> millisecondsSinceProcessStart();

private:
    void imageChanged();

    QPointer<QQuickWindow> m_window;
    QPointer<SlideshowPlayerViewModel> m_viewModel;
    std::function<void()> m_shown;
    QMetaObject::Connection m_image;
    QMetaObject::Connection m_sync;
    QMetaObject::Connection m_frame;
    std::atomic<bool> m_synced = false;
};

} // namespace tavrino
