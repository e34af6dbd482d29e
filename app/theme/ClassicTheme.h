#pragma once

#include "app/theme/MacVisualSkin.h"
#include "domain/PresenceStatus.h"
#include "platform/graphics/Appearance.h"
#include "platform/graphics/DynamicColor.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QLineEdit;

namespace zav {

// The classic look every window shares: a palette that follows the light and dark
// appearance, two small fonts, the boxed text-field style, presence image names, the image
// lookup and the current visual skin. Never instantiated; main thread only.
class ClassicTheme {
public:
    ClassicTheme() = delete;

    // Picks the dark or the light variant for an appearance; the rule behind every
    // appearance-dependent colour of the kit.
    static QColor dynamicColor(Appearance appearance, const QColor& dark, const QColor& light);

    // Palette. Each colour is created on first use and kept; converting one to QColor
    // resolves it against the appearance in effect at that moment.
    static const DynamicColor& panelColor();
    static const DynamicColor& contactListPanelColor();
    static const DynamicColor& listBackgroundColor();
    static const DynamicColor& entryFormTextColor();
    static const DynamicColor& entryFormDisabledTextColor();
    static const DynamicColor& errorTextColor();
    static const DynamicColor& successTextColor();
    static const DynamicColor& toolbarFaceColor();
    static const DynamicColor& toolbarBorderColor();
    static const DynamicColor& bevelHighlightColor();
    static const DynamicColor& bevelShadowColor();
    static const DynamicColor& borderColor();
    // The bevel of status-kind surface buttons.
    static const DynamicColor& statusOuterLightColor();
    static const DynamicColor& statusOuterDarkColor();
    static const DynamicColor& statusInnerLightColor();
    static const DynamicColor& statusInnerDarkColor();
    // The pale yellow of the entry strip: the same in both appearances.
    static QColor entryStripColor();

    // "Arial" and "Arial Bold" at 10.67 pixels (the installed metric-compatible family),
    // else the desktop font of that size and weight.
    static const QFont& font();
    static const QFont& boldFont();
    static constexpr qreal fontPixelSize = 10.67;

    // The flat boxed look for entry fields: no frame of the style, the text background of
    // the appearance (which it keeps following), a square 1-pixel border in borderColor
    // resolved once, now. Disabled, the field takes the panel colour and the disabled
    // control text colour.
    static void styleTextField(QLineEdit* field);

    // "status-online" and the like; with legacy set, the legacy icon name "zav-status-…".
    static QString presenceImageName(PresenceStatus status, bool legacy);

    // An icon by name: "zav-status-…" and "zav-action-…" from the verified legacy icon set,
    // any other name from the program's image resources. Null when there is none.
    static QPixmap image(const QString& name);

    // The skin the classic views draw with. Starts as the skin used while nobody is signed
    // in; changing it redraws nothing by itself.
    static MacVisualSkin currentSkin();
    static void setCurrentSkin(MacVisualSkin skin);
};

} // namespace zav
