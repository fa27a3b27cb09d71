// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gate/LibraryStatus.h"

#include "platform/photos/PhotoLibrary.h"

#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tavrino {

// Turns the library's state, permission and scan counts into one line of text and a progress
// share. All three signals end in update, which reads state and root afresh; the counts come only
// with scanProgress and are kept between calls. The call at the end fills the text before any
// signal arrives.
LibraryStatus::LibraryStatus(PhotoLibrary &library, QObject *parent) : QObject(parent), m_library(library)
{
    connect(&library, &PhotoLibrary::stateChanged, this, &LibraryStatus::update);
    connect(&library, &PhotoLibrary::authorizationStatusChanged, this, &LibraryStatus::update);
    connect(&library, &PhotoLibrary::scanProgress, this, [this](int examined, int found) {
        m_examined = examined;
        m_found = found;
        update();
    });
    update();
}

double LibraryStatus::progress() const
{
    // With 50 of 200 files examined this gives 0.25; the clamp holds it at 1 should examined
    // exceed found.
    if (!isIndexing() || m_found <= 0)
        return -1;
    return std::clamp(double(m_examined) / double(m_found), 0.0, 1.0);
}

QString LibraryStatus::unavailableText() const
{
    // Names the folder only for what is true of it: an index that cannot be opened leaves the
    // folder as it is.
    const QString root = m_library.libraryRoot();
    // Tested before the permission, so a missing folder is reported as missing even if access
    // counts as denied.
    if (m_library.isLibraryRootMissing())
        return u"Der Mediathek-Ordner „%1“ wurde nicht gefunden."_s.arg(root);
    if (m_library.authorizationStatus() == AuthorizationStatus::denied)
        return u"Der Mediathek-Ordner „%1“ ist nicht lesbar."_s.arg(root);
    return u"Die Mediathek kann gerade nicht eingelesen werden."_s;
}

void LibraryStatus::update()
{
    // State and root are set first because isIndexing and isUnavailable read them below.
    m_state = m_library.state();
    m_hasRoot = !m_library.libraryRoot().isEmpty();
    QString text;
    if (isIndexing()) {
        const QLocale locale;
        text = m_found > 0 ? QStringLiteral("Mediathek wird eingelesen … %1 von %2 Dateien")
                                 .arg(locale.toString(m_examined), locale.toString(m_found))
                           : QStringLiteral("Mediathek wird eingelesen …");
    } else if (isUnavailable()) {
        text = unavailableText();
    }
    m_text = text;
    emit changed();
}

} // namespace tavrino
