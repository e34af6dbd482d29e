/*
 * Defines the light and dark pairs behind the semantic colours. Each function returns a reference
 * to one shared constant, and the variant is chosen only when that colour is resolved, so a kept
 * reference still follows appearance changes.
 */
#include "platform/graphics/SystemColors.h"

namespace zav::SystemColors {

// Function-local statics: created once, on first use, even under concurrent first use.

const DynamicColor& windowBackground()
{
    static const DynamicColor color(grey(236), grey(50));
    return color;
}

const DynamicColor& textBackground()
{
    static const DynamicColor color(grey(255), grey(30));
    return color;
}

const DynamicColor& label()
{
    // An alpha of 217 out of 255 is about 85% opaque.
    static const DynamicColor color(QColor(0, 0, 0, 217), QColor(255, 255, 255, 217));
    return color;
}

const DynamicColor& secondaryLabel()
{
    static const DynamicColor color(QColor(0, 0, 0, 128), QColor(255, 255, 255, 140));
    return color;
}

const DynamicColor& disabledControlText()
{
    static const DynamicColor color(QColor(0, 0, 0, 64), QColor(255, 255, 255, 64));
    return color;
}

const DynamicColor& focusRing()
{
    static const DynamicColor color(QColor(0, 103, 244, 128), QColor(26, 169, 255, 128));
    return color;
}

} // namespace zav::SystemColors
