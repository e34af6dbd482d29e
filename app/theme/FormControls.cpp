/*
 * Creates the widgets of the classic forms as children of the parent they are given, with object
 * names, fonts and colours already set. Qt's parent owns each result, so callers use the returned
 * pointers without deleting them. Apart from installPanel, which lays its panel out, the helpers
 * leave position and size to a later call of place. Label colours are held by small follower
 * objects that resolve them again when the appearance changes.
 */
#include "app/theme/FormControls.h"

#include "app/theme/ClassicEntryStripView.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "platform/graphics/Appearance.h"
#include "platform/graphics/FrameGeometry.h"
#include "platform/ui/WindowBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zav::form {
namespace {

// Keeps a label's text colour in step with the appearance: one per label, replaced when the
// window gives the label another colour.
class LabelColourFollower final : public QObject {
public:
    // Being a child of the label, the follower is destroyed with it, which also ends the
    // connection below; m_label therefore needs no check for null.
    LabelColourFollower(QLabel* label, const DynamicColor& colour)
        : QObject(label)
        , m_label(label)
        , m_colour(colour)
    {
        connect(&AppearanceWatcher::instance(), &AppearanceWatcher::appearanceChanged, this,
                &LabelColourFollower::apply);
        // The signal reports later changes only, so the present colour has to be set here.
        apply();
    }

    void setColour(const DynamicColor& colour)
    {
        m_colour = colour;
        apply();
    }

private:
    void apply()
    {
        // A palette stores a plain QColor, so the dynamic colour is resolved afresh on each call.
        // Starting from the label's own palette keeps its other roles.
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, m_colour.resolved());
        m_label->setPalette(palette);
    }

    QLabel* m_label;
    DynamicColor m_colour;
};

} // namespace

ClassicPanelView* installPanel(WindowBase& window)
{
    auto* panel = new ClassicPanelView(&window);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setPanelColor(ClassicTheme::panelColor());
    // The window must not have a layout yet: Qt keeps the first one, and this one would then not
    // size the panel.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    return panel;
}

QWidget* addEntryStrip(QWidget* panel)
{
    auto* strip = new ClassicEntryStripView(panel);
    strip->setObjectName(QStringLiteral("entryStrip"));
    return strip;
}

QLabel* addLabel(QWidget* panel, const QString& objectName, const QString& text, bool bold)
{
    auto* label = new QLabel(panel);
    label->setObjectName(objectName);
    // Under QLabel's default format, text that looks like HTML would be rendered as rich text
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(bold ? ClassicTheme::boldFont() : ClassicTheme::font());
    label->setText(text);
    return label;
}

void setTextColour(QLabel* label, const DynamicColor& colour)
{
    if (auto* follower = label->findChild<LabelColourFollower*>(QString(), Qt::FindDirectChildrenOnly))
        follower->setColour(colour);
    else
        new LabelColourFollower(label, colour);
}

QLineEdit* addField(QWidget* panel, const QString& objectName, const QString& accessibleName, bool secret)
{
    auto* field = new QLineEdit(panel);
    field->setObjectName(objectName);
    field->setAccessibleName(accessibleName);
    field->setFont(ClassicTheme::font());
    ClassicTheme::styleTextField(field);
    if (secret)
        field->setEchoMode(QLineEdit::Password);
    return field;
}

ClassicSurfaceButton* addTextButton(QWidget* panel, const QString& objectName, const QString& title,
                                    const QString& accessibleName, bool entryFormPalette)
{
    auto* button = new ClassicSurfaceButton(title, ClassicSurfaceButtonKind::text, panel);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setUsesEntryFormPalette(entryFormPalette);
    return button;
}

// Geometry is relative to the parent widget, so contentHeight has to be that parent's height. The
// conversion happens once; nothing here moves the widget when the parent is resized later.
void place(QWidget* widget, const QRectF& bottomLeftFrame, int contentHeight)
{
    widget->setGeometry(frameFromBottomLeft(bottomLeftFrame, contentHeight));
}

} // namespace zav::form
