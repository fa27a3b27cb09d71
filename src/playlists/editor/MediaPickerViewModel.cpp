// SPDX-License-Identifier: GPL-3.0-or-later
#include "playlists/editor/MediaPickerViewModel.h"

#include "platform/system/Observable.h"

namespace tavrino {

// Shows a message for a fixed time: post stores the text and, unless a message is already visible,
// starts the one timer that hides it.
MediaPickerViewModel::MediaPickerViewModel(Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_scheduler(scheduler)
{
}

void MediaPickerViewModel::post(const QString &message)
{
    setIfChanged(this, m_message, message, &MediaPickerViewModel::duplicateAlertMessageChanged);
    // The running timer is kept, so a message posted 2 s after the first is hidden 1 s later.
    if (m_visible)
        return;
    setVisible(true);
    m_scheduler.singleShot(visibleDuration, this, [this] { setVisible(false); });
}

void MediaPickerViewModel::setVisible(bool visible)
{
    setIfChanged(this, m_visible, visible, &MediaPickerViewModel::showDuplicateAlertChanged);
}

} // namespace tavrino
