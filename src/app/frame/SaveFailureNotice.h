// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrino {

class ModelContext;
struct StoreError;

// Tells the main windows that changes cannot be saved while the store's saving keeps failing,
// with the system's reason where it gives one. A failed save is retried a few seconds later, so
// the notice waits for the next attempt: it shows once two saves in a row have failed and goes
// when a save succeeds or nothing unsaved is left. One failure that the next save mends passes
// without a word.
class SaveFailureNotice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window manager creates the notice.")
    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    explicit SaveFailureNotice(ModelContext &context, QObject *parent = nullptr);

    // textFor never gives an empty text.
    bool isShown() const { return !m_text.isEmpty(); }
    // Empty while not shown.
    QString text() const { return m_text; }

    // "Änderungen können nicht gespeichert werden" with the error's reason.
    static QString textFor(const StoreError &error);

signals:
    void changed();

private:
    void update();

    ModelContext &m_context;
    int m_failuresInARow = 0;
    QString m_lastFailure;
    QString m_text;
};

} // namespace tavrino
