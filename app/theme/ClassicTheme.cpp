/*
 * Holds the shared look of the classic views: colours, fonts, text field styling, image lookup and
 * the current skin. The colour getters return DynamicColor objects that carry a light and a dark
 * value, so views resolve them while painting instead of storing the result. Text fields are
 * styled through a style sheet, which would keep old colours, so a follower object attached to
 * each field rewrites it when the appearance changes. Status icons are fetched in two steps, with
 * presenceImageName building the name and image choosing the source from its prefix.
 */
#include "app/theme/ClassicTheme.h"

#include "app/theme/ThemeResources.h"
#include "platform/graphics/Fonts.h"
#include "platform/graphics/SystemColors.h"

#include <QLineEdit>

namespace zav {

namespace {

DynamicColor themeColor(QColor light, QColor dark)
{
    // The values go in as light, then dark, but the function passed along takes dark before light.
    // Both are QColors, so the compiler would not notice a mix-up.
    return DynamicColor(light, dark, &ClassicTheme::dynamicColor);
}

// Keeps a styled field's background and text on the appearance in effect, in the disabled
// colours while the field is disabled; the border keeps the colour it had when the field
// was styled.
class TextFieldAppearance final : public QObject {
    Q_OBJECT
public:
    // The field is the parent, so it owns this object and deletes it along with the signal
    // connection; m_field needs no separate guard.
    TextFieldAppearance(QLineEdit* field, QColor border)
        : QObject(field)
        , m_field(field)
        , m_border(border)
    {
        connect(&AppearanceWatcher::instance(), &AppearanceWatcher::appearanceChanged, this,
                &TextFieldAppearance::apply);
        // The signal reports only later changes, so the first style sheet is set here.
        apply();
    }

    // Rewrites the whole sheet, because the border colour is part of its text.
    void setBorder(QColor border)
    {
        m_border = border;
        apply();
    }

private:
    void apply()
    {
        // A disabled field sinks into the panel and greys its text, as the disabled controls
        // of the classic look do.
        m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 0px; "
                                              "background-color: %2; color: %3; padding: 0px 2px; } "
                                              "QLineEdit:disabled { background-color: %4; color: %5; }")
                                   .arg(m_border.name(QColor::HexRgb),
                                        SystemColors::textBackground().resolved().name(QColor::HexArgb),
                                        SystemColors::label().resolved().name(QColor::HexArgb),
                                        ClassicTheme::panelColor().resolved().name(QColor::HexArgb),
                                        SystemColors::disabledControlText().resolved().name(QColor::HexArgb)));
    }

    // The border is stored as a plain colour, unlike the others, which apply resolves afresh each
    // time.
    QLineEdit* m_field;
    QColor m_border;
};

} // namespace

QColor ClassicTheme::dynamicColor(Appearance appearance, const QColor& dark, const QColor& light)
{
    // Anything other than dark counts as light.
    return appearance == Appearance::dark ? dark : light;
}

const DynamicColor& ClassicTheme::panelColor()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The static holds both values, not a resolved one, and so does not pin the appearance.
    // The getters below work the same way.
    static const DynamicColor color = themeColor(grey(240), grey(42));
    return color;
}

const DynamicColor& ClassicTheme::contactListPanelColor()
{
    // Differs from panelColor only in the light appearance; the dark values are both grey 42.
    static const DynamicColor color = themeColor(QColor(212, 208, 200), grey(42));
    return color;
}

const DynamicColor& ClassicTheme::listBackgroundColor()
{
    static const DynamicColor color = themeColor(QColor(238, 238, 234), grey(30));
    return color;
}

const DynamicColor& ClassicTheme::entryFormTextColor()
{
    static const DynamicColor color = themeColor(grey(30), grey(240));
    return color;
}

const DynamicColor& ClassicTheme::entryFormDisabledTextColor()
{
    // Lies closer to the middle greys than the normal text: 80 against 30 in light, 208 against
    // 240 in dark.
    static const DynamicColor color = themeColor(grey(80), grey(208));
    return color;
}

const DynamicColor& ClassicTheme::errorTextColor()
{
    // Dark red on light and pale red on dark, to stay readable on either background; the success
    // colour follows the same pattern.
    static const DynamicColor color = themeColor(QColor(170, 0, 0), QColor(255, 160, 160));
    return color;
}

const DynamicColor& ClassicTheme::successTextColor()
{
    static const DynamicColor color = themeColor(QColor(0, 100, 0), QColor(159, 226, 160));
    return color;
}

const DynamicColor& ClassicTheme::toolbarFaceColor()
{
    static const DynamicColor color = themeColor(QColor(244, 242, 215), grey(52));
    return color;
}

const DynamicColor& ClassicTheme::toolbarBorderColor()
{
    static const DynamicColor color = themeColor(QColor(28, 64, 105), QColor(117, 157, 207));
    return color;
}

const DynamicColor& ClassicTheme::bevelHighlightColor()
{
    static const DynamicColor color = themeColor(QColor(255, 255, 246), grey(111));
    return color;
}

const DynamicColor& ClassicTheme::bevelShadowColor()
{
    static const DynamicColor color = themeColor(grey(64), grey(12));
    return color;
}

const DynamicColor& ClassicTheme::borderColor()
{
    static const DynamicColor color = themeColor(QColor(110, 110, 95), grey(23));
    return color;
}

const DynamicColor& ClassicTheme::statusOuterLightColor()
{
    // The four status colours form two rings. In the dark appearance the outer dark and both inner
    // values equal those of bevelShadowColor, bevelHighlightColor and borderColor; in light they
    // are neutral greys of their own.
    static const DynamicColor color = themeColor(grey(227), grey(80));
    return color;
}

const DynamicColor& ClassicTheme::statusOuterDarkColor()
{
    static const DynamicColor color = themeColor(grey(105), grey(12));
    return color;
}

const DynamicColor& ClassicTheme::statusInnerLightColor()
{
    static const DynamicColor color = themeColor(grey(255), grey(111));
    return color;
}

const DynamicColor& ClassicTheme::statusInnerDarkColor()
{
    static const DynamicColor color = themeColor(grey(160), grey(23));
    return color;
}

QColor ClassicTheme::entryStripColor()
{
    // A single fixed colour, the same in both appearances, hence returned by value.
    return QColor(255, 254, 166);
}

const QFont& ClassicTheme::font()
{
    // The lookup runs once and its result is kept. The system font at the same pixel size steps in
    // when the named font is not found.
    static const QFont font = Fonts::named(QStringLiteral("Arial"), fontPixelSize)
                                  .value_or(Fonts::system(fontPixelSize, false));
    return font;
}

const QFont& ClassicTheme::boldFont()
{
    static const QFont font = Fonts::named(QStringLiteral("Arial Bold"), fontPixelSize)
                                  .value_or(Fonts::system(fontPixelSize, true));
    return font;
}

void ClassicTheme::styleTextField(QLineEdit* field)
{
    if (!field)
        return;
    // Turns off the line edit's own frame, leaving the border to the style sheet.
    field->setFrame(false);
    // Resolved here and passed as a fixed colour, so a later change of appearance leaves the
    // border alone until the field is styled again.
    const QColor border = borderColor().resolved();
    // Styling a field again fixes the border anew; it keeps one follower.
    if (auto* follower = field->findChild<TextFieldAppearance*>(QString(), Qt::FindDirectChildrenOnly))
        follower->setBorder(border);
    else
        new TextFieldAppearance(field, border);
}

QString ClassicTheme::presenceImageName(PresenceStatus status, bool legacy)
{
    QString name;
    switch (status) {
    case PresenceStatus::online:
        name = QStringLiteral("status-online");
        break;
    case PresenceStatus::away:
        name = QStringLiteral("status-away");
        break;
    case PresenceStatus::notAvailable:
        name = QStringLiteral("status-not-available");
        break;
    case PresenceStatus::occupied:
        name = QStringLiteral("status-occupied");
        break;
    case PresenceStatus::doNotDisturb:
        name = QStringLiteral("status-do-not-disturb");
        break;
    case PresenceStatus::freeForChat:
        name = QStringLiteral("status-free-for-chat");
        break;
    case PresenceStatus::invisible:
        name = QStringLiteral("status-invisible");
        break;
    case PresenceStatus::offline:
    // A value outside the enumeration is shown as offline instead of yielding an empty name.
    default:
        name = QStringLiteral("status-offline");
        break;
    }
    // image recognises legacy icons by this prefix, so the two must change together: doNotDisturb
    // becomes zav-status-do-not-disturb and goes to the legacy set.
    return legacy ? QStringLiteral("zav-") + name : name;
}

QPixmap ClassicTheme::image(const QString& name)
{
    ThemeResources& resources = ThemeResources::current();
    // The full name is passed on, prefix included. The result can be null, which the status button
    // checks before drawing.
    if (name.startsWith(u"zav-status-") || name.startsWith(u"zav-action-"))
        return resources.legacyIcons().image(name);
    return resources.image(name);
}

namespace {

// Returns a reference to the single stored skin, so the getter and the setter below work on the
// same variable.
MacVisualSkin& skinSlot()
{
    // The skin used while nobody is signed in, until the contact list applies an account's.
    static MacVisualSkin skin = MacVisualSkin::oldStyleLegacy;
    return skin;
}

} // namespace

MacVisualSkin ClassicTheme::currentSkin()
{
    return skinSlot();
}

void ClassicTheme::setCurrentSkin(MacVisualSkin skin)
{
    // Stores the value without notifying anyone; widgets already on screen pick it up at their
    // next repaint.
    skinSlot() = skin;
}

} // namespace zav

#include "ClassicTheme.moc"
