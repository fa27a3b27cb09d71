// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playerwindow/FirstFrameReport.h"

#include "app/playerwindow/StageImage.h"
#include "player/SlideshowPlayerViewModel.h"

#include <QFile>
#include <QQuickWindow>

#include <algorithm>
#include <ctime>
#include <unistd.h>
#include <utility>

namespace tavrino {

// Finds the moment at which the first frame containing the current photo was presented, reports it
// once, and can express it as milliseconds since the process started. The work passes through
// stages: an image must exist, animated() must find it drawn in the item tree, that frame must be
// synchronized, and then its swap is timed. The first two run on the GUI thread, the last two on
// the thread that renders, and the result is queued back to this object's thread. Each stage drops
// its connection once it has done its part.
FirstFrameReport::FirstFrameReport(QQuickWindow &window, SlideshowPlayerViewModel &viewModel, Shown shown,
                                   QObject *parent)
    : QObject(parent), m_window(&window), m_viewModel(&viewModel), m_shown(std::move(shown))
{
    m_image = connect(&viewModel, &SlideshowPlayerViewModel::currentImageChanged, this,
                      &FirstFrameReport::imageChanged);
    // An image set before this object was made sends no further signal, so it is looked for at
    // once. m_image must already be assigned, because the call disconnects it.
    imageChanged();
}

void FirstFrameReport::imageChanged()
{
    if (m_animated || !m_window || !m_viewModel || m_viewModel->currentImage().isNull())
        return;
    // Later image changes need no signal, since animated() reads the current image anew for each
    // frame.
    disconnect(m_image);
    // A frame's items are looked at on the GUI thread once its animations have advanced, just
    // before it synchronizes; the render thread then hears that frame's synchronization and its
    // presentation in frame order. No frame can be synchronizing while the GUI thread is here.
    m_animated = connect(m_window, &QQuickWindow::afterAnimating, this, &FirstFrameReport::animated);
    m_sync = connect(
        m_window, &QQuickWindow::afterSynchronizing, this,
        [this] {
            // The GUI thread is blocked during synchronization, so m_drawn can be read here
            // without a lock.
            if (m_drawn)
                m_synced = true;
        },
        Qt::DirectConnection);
    m_frame = connect(
        m_window, &QQuickWindow::frameSwapped, this,
        [this] {
            // A swap may still belong to a frame synchronized before the photo was there; such a
            // frame is passed over.
            if (!m_synced)
                return;
            // Taken before queuing, so that a busy GUI thread does not add to the measured time.
            const std::chrono::steady_clock::time_point presented = std::chrono::steady_clock::now();
            disconnect(m_sync);
            disconnect(m_frame);
            QMetaObject::invokeMethod(
                this,
                [this, presented] {
                    // The callback is emptied as it is taken, so it runs at most once.
                    if (m_shown)
                        std::exchange(m_shown, {})(presented);
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // A window with nothing to redraw would otherwise produce no frame to inspect.
    m_window->update();
}

void FirstFrameReport::animated()
{
    if (m_drawn || !m_window || !m_viewModel)
        return;
    if (!drawsImage(*m_window->contentItem(), m_viewModel->currentImage()))
        return;
    disconnect(m_animated);
    m_drawn = true;
}

bool FirstFrameReport::drawsImage(const QQuickItem &root, const QImage &image)
{
    // Opacity is not passed down in the children's own values, so it is tested at each level of
    // the descent.
    if (image.isNull() || !root.isVisible() || root.opacity() <= 0)
        return false;
    // Size matters here only with clipping: an unclipped item without any size can still show its
    // children.
    if (root.clip() && (root.width() <= 1 || root.height() <= 1))
        return false;
    // Equal cache keys mean shared image data, which spares comparing pixels.
    if (const auto *photo = qobject_cast<const StageImage *>(&root);
        photo && photo->image().cacheKey() == image.cacheKey() && photo->width() > 0 && photo->height() > 0)
        return true;
    const QList<QQuickItem *> children = root.childItems();
    return std::any_of(children.begin(), children.end(),
                       [&image](const QQuickItem *child) { return drawsImage(*child, image); });
}

std::optional<qint64> FirstFrameReport::millisecondsSinceStart(const QByteArray &procStat, qint64 bootMilliseconds,
                                                               long ticksPerSecond)
{
    // The command name in parentheses may hold spaces and parentheses itself; the fields
    // after it are counted from the last closing one. The start time is field 22 of the
    // line, the 20th after the name.
    const qsizetype nameEnd = procStat.lastIndexOf(')');
    if (nameEnd < 0 || ticksPerSecond <= 0)
        return std::nullopt;
    const QList<QByteArray> fields = procStat.mid(nameEnd + 1).simplified().split(' ');
    // Counting from zero, the first entry after the name is field 3, so field 22 has index 22 - 3
    // = 19.
    constexpr int startTimeField = 19;
    if (fields.size() <= startTimeField)
        return std::nullopt;
    bool ok = false;
    const qulonglong startTicks = fields[startTimeField].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    // Multiplying first keeps the fraction of a second: 12345 ticks at 100 per second give 123450
    // ms. With 125000 ms since boot, the result is 1550.
    const qint64 startMilliseconds = qint64(startTicks * 1000 / qulonglong(ticksPerSecond));
    if (startMilliseconds > bootMilliseconds)
        return std::nullopt;
    return bootMilliseconds - startMilliseconds;
}

std::optional<qint64> FirstFrameReport::millisecondsSinceProcessStart(std::chrono::steady_clock::time_point when)
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return std::nullopt;
    // The start time counts from boot, so the moment is moved onto the boot clock by its age:
    // 125040 ms now and a frame 40 ms ago give 125000.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - when);
    return millisecondsSinceStart(stat.readAll(), qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000 - since.count(),
                                  sysconf(_SC_CLK_TCK));
}

} // namespace tavrino
