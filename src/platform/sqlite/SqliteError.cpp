// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sqlite/SqliteError.h"

#include <sqlite3.h>

#include <cerrno>
#include <span>

namespace tavrino {

namespace {

struct Reason
{
    int code;
    const char16_t *text;
};

// Texts that several codes share.
constexpr char16_t full[] = u"Der Datenträger ist voll.";
constexpr char16_t noPermission[] = u"Es fehlt die Berechtigung, die Datenbank zu schreiben.";
constexpr char16_t noMemory[] = u"Der Arbeitsspeicher reicht nicht aus.";
constexpr char16_t folderGone[] = u"Der Ordner der Datenbank ist nicht mehr vorhanden.";
constexpr char16_t driveGone[] = u"Der Datenträger ist nicht mehr verbunden.";
constexpr char16_t tooManyFiles[] = u"Es sind zu viele Dateien geöffnet.";
constexpr char16_t locked[] = u"Die Datenbank ist von einem anderen Programm gesperrt.";
constexpr char16_t damaged[] = u"Die Datenbank ist beschädigt.";

// By the system's error number.
constexpr Reason systemReasons[] = {
    {ENOSPC, full},
    {EDQUOT, u"Der erlaubte Speicherplatz auf dem Datenträger ist aufgebraucht."},
    {EFBIG, u"Die Datenbankdatei hat die vom System erlaubte Größe erreicht."},
    {EROFS, u"Der Datenträger ist schreibgeschützt."},
    {EACCES, noPermission},
    {EPERM, noPermission},
    {EIO, u"Der Datenträger meldet einen Lese- oder Schreibfehler."},
    {ENOENT, folderGone},
    {ENOTDIR, folderGone},
    {ENODEV, driveGone},
    {ENXIO, driveGone},
    {ESTALE, driveGone},
    {ENOMEM, noMemory},
    {EMFILE, tooManyFiles},
    {ENFILE, tooManyFiles},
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
    {SQLITE_BUSY, locked},
    {SQLITE_LOCKED, locked},
    {SQLITE_CORRUPT, damaged},
    {SQLITE_NOTADB, damaged},
    {SQLITE_NOMEM, noMemory},
};

// No table has an entry for 0, so neither "no system error" nor SQLITE_OK finds a text.
const char16_t *textIn(std::span<const Reason> reasons, int code)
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
    const int primary = code & 0xff;
    // A short read is SQLite's finding, not a failed call of the system.
    if ((primary != SQLITE_IOERR && primary != SQLITE_CANTOPEN) || code == SQLITE_IOERR_SHORT_READ)
        return 0;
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
    const char16_t *text = textIn(systemReasons, systemCode);
    if (!text)
        text = textIn(sqliteReasons, code);
    if (!text)
        text = textIn(sqliteReasons, code & 0xff);
    return text ? QString::fromUtf16(text) : QString();
}

} // namespace tavrino
