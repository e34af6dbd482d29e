#pragma once

#include <QRectF>
#include <QString>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace zav {

class ClassicPanelView;
class ClassicSurfaceButton;
class DynamicColor;
class WindowBase;

// The building blocks of the sign-in, account and About windows in the classic look.
// Frames are given with the origin at the bottom left of the content, as the layouts are
// written; `place` converts them once.
namespace form {

// Replaces the window's content by a classic panel that always fills it.
ClassicPanelView* installPanel(WindowBase& window);
// The decorated strip at the left of the entry forms.
QWidget* addEntryStrip(QWidget* panel);

// A plain-text label in the classic font (or the bold one), in the platform's label colour.
QLabel* addLabel(QWidget* panel, const QString& objectName, const QString& text, bool bold = false);
// Draws the label's text in a colour of the theme, following the light or dark appearance.
void setTextColour(QLabel* label, const DynamicColor& colour);
// A flat boxed entry field; a secret one hides what is typed.
QLineEdit* addField(QWidget* panel, const QString& objectName, const QString& accessibleName, bool secret = false);
// A text-kind surface button, with the entry forms' palette or the ordinary one.
ClassicSurfaceButton* addTextButton(QWidget* panel, const QString& objectName, const QString& title,
                                    const QString& accessibleName, bool entryFormPalette);

void place(QWidget* widget, const QRectF& bottomLeftFrame, int contentHeight);

} // namespace form
} // namespace zav
