// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/photos/PhotoEnums.h"

#include <QByteArray>
#include <QString>

namespace tavrino {

// Tells photos and videos from everything else by their first bytes, not by their names.
class ContentSniffer
{
public:
    struct Kind
    {
        MediaType mediaType = MediaType::unknown;
        QString format;
    };

    // Bytes needed to decide.
    static constexpr int headerSize = 64;

    static Kind classify(const QByteArray &header);
};

} // namespace tavrino
