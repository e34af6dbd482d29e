/*
 * Keeps a light and a dark colour and lets a provider function choose between them at each
 * resolution; a fixed colour stores one value twice.
 */
#include "platform/graphics/DynamicColor.h"

namespace zav {

DynamicColor::DynamicColor(QColor light, QColor dark, Provider provider)
    : m_light(light)
    , m_dark(dark)
    , m_provider(provider)
{
}

DynamicColor DynamicColor::fixed(QColor color)
{
    return DynamicColor(color, color);
}

QColor DynamicColor::pickVariant(Appearance appearance, const QColor& dark, const QColor& light)
{
    return appearance == Appearance::dark ? dark : light;
}

} // namespace zav
