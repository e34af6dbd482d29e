#pragma once

#include "platform/graphics/Appearance.h"

#include <QColor>

namespace zav {

// A colour with a light and a dark variant that picks one each time it is used, according
// to the appearance in effect at that moment. Converting to QColor resolves it, so a view
// that repaints after an appearance change draws the other variant.
class DynamicColor {
public:
    // Chooses between the variants for an appearance; the argument order is (appearance,
    // dark, light).
    using Provider = QColor (*)(Appearance, const QColor& dark, const QColor& light);

    DynamicColor(QColor light, QColor dark, Provider provider = &pickVariant);
    // The same colour in both appearances.
    static DynamicColor fixed(QColor color);

    QColor resolved(Appearance appearance) const { return m_provider(appearance, m_dark, m_light); }
    QColor resolved() const { return resolved(currentAppearance()); }
    operator QColor() const { return resolved(); }

    QColor light() const { return m_light; }
    QColor dark() const { return m_dark; }

    static QColor pickVariant(Appearance appearance, const QColor& dark, const QColor& light);

private:
    QColor m_light;
    QColor m_dark;
    Provider m_provider;
};

// An opaque grey or RGB colour from 0–255 integer components.
inline QColor grey(int level) { return QColor(level, level, level); }

} // namespace zav
