// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteError.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstddef>

namespace tavrino {

namespace {

struct Reason
{
    int code;
    const char16_t *text;
};

constexpr char16_t full[] = u"Der Datenträger ist voll.";
constexpr char16_t noPermission[] = u"Es fehlt die Berechtigung, die Datenbank zu schreiben.";
constexpr char16_t noMemory[] = u"Der Arbeitsspeicher reicht nicht aus.";

// By the system's error number.
constexpr Reason systemReasons[] = {
    {ENOSPC, full},
    {EDQUOT, u"Der erlaubte Speicherplatz auf dem Datenträger ist aufgebraucht."},
    {EFBIG, u"Die Datenbankdatei hat die vom System erlaubte Größe erreicht."},
    {EROFS, u"Der Datenträger ist schreibgeschützt."},
    {EACCES, noPermission},
    {EPERM, noPermission},
    {EIO, u"Der Datenträger meldet einen Lese- oder Schreibfehler."},
    {ENOENT, u"Der Ordner der Datenbank ist nicht mehr vorhanden."},
    {ENOTDIR, u"Der Ordner der Datenbank ist nicht mehr vorhanden."},
    {ENODEV, u"Der Datenträger ist nicht mehr verbunden."},
    {ENXIO, u"Der Datenträger ist nicht mehr verbunden."},
    {ESTALE, u"Der Datenträger ist nicht mehr verbunden."},
    {ENOMEM, noMemory},
    {EMFILE, u"Es sind zu viele Dateien geöffnet."},
    {ENFILE, u"Es sind zu viele Dateien geöffnet."},
};

// By SQLite's extended result code first, then by its primary one.
constexpr Reason sqliteReasons[] = {
    {SQLITE_READONLY_DBMOVED, u"Die Datenbank wurde verschoben oder gelöscht."},
    {SQLITE_FULL, full},
    {SQLITE_READONLY, u"Die Datenbank ist schreibgeschützt."},
    {SQLITE_PERM, noPermission},
    {SQLITE_AUTH, noPermission},
    {SQLITE_CANTOPEN, u"Die Datenbank lässt sich nicht öffnen."},
    {SQLITE_IOERR, u"Beim Zugriff auf den Datenträger ist ein Fehler aufgetreten."},
    {SQLITE_BUSY, u"Die Datenbank ist von einem anderen Programm gesperrt."},
    {SQLITE_LOCKED, u"Die Datenbank ist von einem anderen Programm gesperrt."},
    {SQLITE_CORRUPT, u"Die Datenbank ist beschädigt."},
    {SQLITE_NOTADB, u"Die Datenbank ist beschädigt."},
    {SQLITE_NOMEM, noMemory},
};

template <std::size_t size>
const char16_t *textIn(const Reason (&reasons)[size], int code)
{
    for (const Reason &reason : reasons) {
        if (reason.code == code)
            return reason.text;
    }
    return nullptr;
}

} // namespace

bool SqliteError::isCorrupt() const
{
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

int SqliteError::systemCodeOf(sqlite3 *handle, int code)
{
    // A short read is SQLite's finding, not a failed call of the system.
    if (code == SQLITE_IOERR_SHORT_READ)
        return 0;
    switch (code & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        break;
    default:
        return 0;
    }
    // SQLite records the number for few of its failures (not for a failed write to the
    // write-ahead log); the calls of this wrapper clear errno before they call SQLite, so what
    // errno holds now is the failed system call's.
    if (const int recorded = handle ? sqlite3_system_errno(handle) : 0)
        return recorded;
    return errno;
}

QString SqliteError::reasonFor(int code, int systemCode)
{
    // The system's number is the more precise: SQLite reports a write past a size limit, a
    // read-only disk and a failing disk alike as an I/O error.
    const char16_t *text = systemCode != 0 ? textIn(systemReasons, systemCode) : nullptr;
    if (!text && code != SQLITE_OK)
        text = textIn(sqliteReasons, code);
    if (!text && code != SQLITE_OK)
        text = textIn(sqliteReasons, code & 0xff);
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace tavrino
