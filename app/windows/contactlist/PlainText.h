#pragma once

#include <QString>

namespace zav {

// Names come from other people: wherever Qt might read markup or mnemonics in a text, these
// keep it exactly as written.

// A tooltip that shows the text as it is, even when it looks like markup.
inline QString plainToolTip(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// A button or menu text whose '&' stays a character instead of marking a shortcut.
inline QString withoutMnemonics(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A window title whose "[*]" stays visible instead of marking unsaved changes.
inline QString literalWindowTitle(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace zav
