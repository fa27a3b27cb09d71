// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup/QtTranslations.h"

#include "app/startup/AppLog.h"

#include <QCoreApplication>
#include <QLibraryInfo>

using namespace Qt::StringLiterals;

namespace tavrino {

// Not Qt's catalogue of catalogues "qt": it leaves out qtdeclarative, which holds the texts of the
// Quick dialogs.
const QStringList QtTranslations::catalogues = {u"qtbase"_s, u"qtdeclarative"_s, u"qtmultimedia"_s};

QtTranslations::QtTranslations(const QLocale &locale)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString &catalogue : catalogues) {
        auto translator = std::make_unique<QTranslator>();
        // The file name is joined from catalogue, separator and language: for a German locale,
        // qtbase can be found as qtbase_de.qm.
        if (!translator->load(locale, catalogue, u"_"_s, folder)
            || !QCoreApplication::installTranslator(translator.get())) {
            qCWarning(lcApp).noquote() << "Qt's translation" << catalogue << "for" << locale.name() << "not found in"
                                       << folder << "- its texts stay in English";
            // One missing catalogue does not stop the others; its translator is destroyed here
            // with the unique_ptr.
            continue;
        }
        m_installed << catalogue;
        // The application keeps only the raw pointer, so the translator must live on here; its
        // heap address stays the same when the vector grows.
        m_translators.push_back(std::move(translator));
    }
}

QtTranslations::~QtTranslations()
{
    // Runs while the translators still exist, as the members are destroyed only after this body.
    for (const std::unique_ptr<QTranslator> &translator : m_translators)
        QCoreApplication::removeTranslator(translator.get());
}

} // namespace tavrino
