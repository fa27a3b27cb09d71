// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <memory>
#include <vector>

namespace tavrino {

// Qt's own texts (the buttons of standard dialogs, the Quick dialogs' labels, context menus) in
// the application's language, installed for as long as the object lives.
class QtTranslations
{
public:
    // The modules whose texts the windows show.
    static const QStringList catalogues;

    // The application speaks German only; Qt's texts follow the application's locale (AppLocale),
    // not the system's, so that no window mixes German with another language.
    explicit QtTranslations(const QLocale &locale = QLocale());
    ~QtTranslations();
    QtTranslations(const QtTranslations &) = delete;
    QtTranslations &operator=(const QtTranslations &) = delete;

    // The catalogues found and installed.
    [[nodiscard]] QStringList installed() const { return m_installed; }

private:
    std::vector<std::unique_ptr<QTranslator>> m_translators;
    QStringList m_installed;
};

} // namespace tavrino
