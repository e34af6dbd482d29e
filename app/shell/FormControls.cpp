/*
 * Builds the widgets of a form and positions them. installPanel fills a window with a panel, and
 * the add functions create children of the panel they are given, which Qt deletes with it. They
 * set no geometry: each child needs a call to place, which turns a bottom-left frame into Qt's
 * top-left coordinates.
 */
#include "app/shell/FormControls.h"

#include "platform/ui/WindowBase.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zav::form {
namespace {

QFont classicFont(bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

// Qt measures y downwards, so the new top is the parent's height less the frame's y and height: y
// 20 and height 30 in a parent 200 high give 150. toRect rounds to whole pixels.
QRect frameFromBottomLeft(const QRectF& frame, int parentHeight)
{
    return QRectF(frame.x(), parentHeight - frame.y() - frame.height(), frame.width(), frame.height()).toRect();
}

} // namespace

QColor colour(TextColour role)
{
    switch (role) {
    case TextColour::label:
        return QColor(0, 0, 0);
    case TextColour::secondary:
        return QColor(96, 96, 96);
    case TextColour::error:
        return QColor(178, 0, 0);
    case TextColour::success:
        return QColor(0, 120, 0);
    }
    return {};
}

QWidget* installPanel(WindowBase& window)
{
    auto* panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setAutoFillBackground(true);
    // A widget holds one layout, so the window must not have one yet.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    return panel;
}

QWidget* addEntryStrip(QWidget* panel)
{
    auto* strip = new QWidget(panel);
    strip->setObjectName(QStringLiteral("entryStrip"));
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, QColor(255, 251, 214));
    strip->setPalette(palette);
    return strip;
}

QLabel* addLabel(QWidget* panel, const QString& objectName, const QString& text, bool bold)
{
    auto* label = new QLabel(panel);
    label->setObjectName(objectName);
    // Automatic detection could take a text such as "<b>" for markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(classicFont(bold));
    label->setText(text);
    return label;
}

void setTextColour(QLabel* label, TextColour role)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour(role));
    label->setPalette(palette);
}

QLineEdit* addField(QWidget* panel, const QString& objectName, const QString& accessibleName, bool secret)
{
    auto* field = new QLineEdit(panel);
    field->setObjectName(objectName);
    field->setAccessibleName(accessibleName);
    field->setFont(classicFont(false));
    if (secret)
        field->setEchoMode(QLineEdit::Password);
    return field;
}

QAbstractButton* addTextButton(QWidget* panel, const QString& objectName, const QString& title,
                               const QString& accessibleName, bool entryFormPalette)
{
    // A single & would mark a shortcut letter and vanish: "A & B" becomes "A && B" and shows one
    // ampersand.
    auto* button = new QPushButton(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")), panel);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setFont(classicFont(false));
    // Tab reaches the button, while a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setProperty("usesEntryFormPalette", entryFormPalette);
    return button;
}

void place(QWidget* widget, const QRectF& bottomLeftFrame, int contentHeight)
{
    widget->setGeometry(frameFromBottomLeft(bottomLeftFrame, contentHeight));
}

} // namespace zav::form
