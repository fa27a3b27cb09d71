// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gate/PermissionScreenTexts.h"

using namespace Qt::StringLiterals;

namespace tavrino {

// Supplies the German wording and the symbol name of the permission screen as fixed values, built
// on each call from the argument alone, with one function choosing by access status and the other
// naming a library folder that cannot be found.
PermissionScreenTexts PermissionScreenTexts::forStatus(AuthorizationStatus status)
{
    switch (status) {
    case AuthorizationStatus::notDetermined:
        return {u"Fotozugriff benötigt"_s, u"photo.on.rectangle.angled"_s,
                u"Tavrino benötigt Zugriff auf deine Fotos und Videos, um Diashows zu erstellen. Wähle dazu den "
                u"Ordner deiner Mediathek. Tavrino ändert oder löscht nie etwas in deiner Mediathek."_s,
                u"Fotozugriff anfragen"_s};
    case AuthorizationStatus::restricted:
        return {u"Zugriff eingeschränkt"_s,
                u"lock.shield"_s,
                u"Der Fotozugriff ist auf diesem Gerät eingeschränkt. Kontaktiere den Geräteadministrator."_s,
                {}};
    case AuthorizationStatus::authorized:
        return {u"Zugriff gewährt"_s, u"checkmark.circle"_s, u"Du hast vollen Zugriff auf deine Fotos."_s, {}};
    case AuthorizationStatus::limited:
        return {u"Eingeschränkter Zugriff"_s,
                u"photo.badge.exclamationmark"_s,
                u"Du hast eingeschränkten Zugriff gewährt. Tavrino zeigt nur die freigegebenen Fotos und Videos."_s,
                {}};
    case AuthorizationStatus::denied:
        // Denied leaves the switch and shares the return below with a value outside the
        // enumeration. There is no default label, so a compiler that warns about unhandled
        // enumerators can point here when one is added.
        break;
    }
    return {u"Zugriff verweigert"_s, u"photo.on.rectangle.angled"_s,
            u"Tavrino hat keinen Zugriff auf deine Fotos. Bitte wähle einen Mediathek-Ordner, den Tavrino lesen "
            u"kann."_s,
            u"Ordner wählen …"_s};
}

PermissionScreenTexts PermissionScreenTexts::forMissingFolder(const QString &folder)
{
    // The path is inserted by a single arg call, so a folder whose own name contains "%1" appears
    // unchanged. A second arg call chained after it would replace inside that name.
    return {u"Mediathek nicht gefunden"_s, u"questionmark.folder"_s,
            u"Der Mediathek-Ordner „%1“ wurde nicht gefunden. Tavrino macht von selbst weiter, sobald er wieder da "
            u"ist."_s.arg(folder),
            u"Anderen Ordner wählen …"_s};
}

} // namespace tavrino
