// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

namespace tavrino::test {

// An X server of the caller's own (Xvfb, one screen, no TCP), on the first free display. It ends
// with its owner, and with the owning process should that be killed, so none outlives a run.
class PrivateXServer
{
public:
    explicit PrivateXServer(QSize screen);
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // The display's name (":N") once the server accepts connections; empty when it did not start.
    [[nodiscard]] QString display() const { return m_display; }
    // Ends the server at once, as a crash or a killed session would.
    void kill();

private:
    QProcess m_process;
    QString m_display;
};

} // namespace tavrino::test
