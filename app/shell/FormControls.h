#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace zav {

class WindowBase;

// The building blocks of the sign-in, account and About windows in the classic look.
// Frames are given with the origin at the bottom left of the content, as the layouts are
// written; `place` converts them once.
namespace form {

enum class TextColour {
    label,     // labels of the entry forms
    secondary, // a note that is not an error
    error,
    success,
};

QColor colour(TextColour role);

// Replaces the window's content by a classic panel that always fills it.
QWidget* installPanel(WindowBase& window);
// The decorated strip at the left of the entry forms, 50 points wide.
QWidget* addEntryStrip(QWidget* panel);

// A plain-text label in the classic font (or the bold one).
QLabel* addLabel(QWidget* panel, const QString& objectName, const QString& text, bool bold = false);
void setTextColour(QLabel* label, TextColour role);
// A flat boxed entry field; a secret one hides what is typed.
QLineEdit* addField(QWidget* panel, const QString& objectName, const QString& accessibleName, bool secret = false);
// A text-kind surface button, with the entry forms' palette or the ordinary one.
QAbstractButton* addTextButton(QWidget* panel, const QString& objectName, const QString& title,
                               const QString& accessibleName, bool entryFormPalette);

void place(QWidget* widget, const QRectF& bottomLeftFrame, int contentHeight);

} // namespace form
} // namespace zav
