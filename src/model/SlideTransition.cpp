// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/SlideTransition.h"

namespace tavrino {

// Converts a transition to and from its stored text and lists the cases. A new case has to be
// added to all three functions.
QString toRawValue(SlideTransition value)
{
    switch (value) {
    case SlideTransition::none:
        return QStringLiteral("none");
    case SlideTransition::crossfade:
        return QStringLiteral("crossfade");
    case SlideTransition::slideLeft:
        return QStringLiteral("slideLeft");
    case SlideTransition::slideRight:
        return QStringLiteral("slideRight");
    }
    Q_UNREACHABLE();
    return {};
}

// Compares the exact text, so "slideleft" or an empty text gives nullopt and the caller picks the
// fallback.
std::optional<SlideTransition> slideTransitionFromRawValue(QStringView raw)
{
    if (raw == u"none")
        return SlideTransition::none;
    if (raw == u"crossfade")
        return SlideTransition::crossfade;
    if (raw == u"slideLeft")
        return SlideTransition::slideLeft;
    if (raw == u"slideRight")
        return SlideTransition::slideRight;
    return std::nullopt;
}

// Written out by hand; nothing here ties the list to the enum.
QList<SlideTransition> allSlideTransitions()
{
    return {SlideTransition::none, SlideTransition::crossfade, SlideTransition::slideLeft, SlideTransition::slideRight};
}

} // namespace tavrino
