#pragma once

#include <QColor>
#include <QString>

namespace zav {

// The size field's text as tenths of a point. The whole text must be a decimal number,
// without surrounding blanks: below 72 it is raised to at least 6 and counted in tenths,
// halves going away from zero; 72 or more, or not-a-number, gives 720; a text that is
// no number at all gives 100.
quint32 fontSizeTenthsFromText(const QString& text);

// The size as the field shows it: 100 tenths read "10.0".
QString fontSizeText(quint32 tenths);

// A colour as 0xRRGGBB, each component rounded to the nearest byte (halves away from
// zero); components outside 0 to 1 are clamped; an invalid colour is 0.
quint32 rgbValue(const QColor& colour);

} // namespace zav
