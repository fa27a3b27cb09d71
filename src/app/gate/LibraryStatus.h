// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrino {

class PhotoLibrary;

// The line under the library screens: the progress of the library's indexing, or why the library
// cannot be read (its folder cannot be found, cannot be listed, or its index cannot be opened);
// empty while the library is ready.
class LibraryStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the library status.")
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool indexing READ isIndexing NOTIFY changed)
    Q_PROPERTY(bool unavailable READ isUnavailable NOTIFY changed)
    // 0..1 while the number of files is known, -1 otherwise.
    Q_PROPERTY(double progress READ progress NOTIFY changed)

public:
    explicit LibraryStatus(PhotoLibrary &library, QObject *parent = nullptr);

    QString text() const { return m_text; }
    bool isIndexing() const { return m_state == LibraryState::indexing; }
    bool isUnavailable() const { return m_state == LibraryState::unavailable && m_hasRoot; }
    double progress() const;

signals:
    void changed();

private:
    void update();
    QString unavailableText() const;

    PhotoLibrary &m_library;
    LibraryState m_state = LibraryState::unavailable;
    bool m_hasRoot = false;
    int m_examined = 0;
    int m_found = 0;
    QString m_text;
};

} // namespace tavrino
