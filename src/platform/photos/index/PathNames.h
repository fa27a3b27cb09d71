// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tavrino {

// Parts of "/"-separated relative paths, as identifiers and index rows spell them.
class PathNames
{
public:
    // "Album/IMG_1.HEIC" -> "IMG_1.HEIC"
    static QString fileName(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }
    // "IMG_1.HEIC" -> "IMG_1"; a leading dot is part of the stem (".hidden" stays whole).
    static QString stem(const QString &name)
    {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return dot <= 0 ? name : name.left(dot);
    }
};

} // namespace tavrino
