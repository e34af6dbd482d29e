/*
 * Registers pictures of the theme's own controls, laid out on plain sheets at fixed coordinates.
 * Most renders put the widgets on a sheet, set a skin and image source through SkinAndResources
 * and paint the result. Where several variants belong in one picture, the widgets are rendered
 * once per variant and the matching parts are copied together pixel by pixel. Skin and resources
 * are global state, so every change is tied to a scope that restores it before the next page is
 * rendered.
 */
#include "app/theme/ClassicEntryStripView.h"
#include "app/theme/ClassicListFrameView.h"
#include "app/theme/ClassicOptionButton.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSettingsPageView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "app/theme/ClassicTheme.h"
#include "app/theme/PresenceIndicatorView.h"
#include "app/theme/ThemeResources.h"
#include "app/theme/UnreadMessageIndicatorView.h"
#include "tools/gallery/Gallery.h"

#include <QLabel>
#include <QLineEdit>

#include <array>
#include <memory>

namespace zav::gallery {

namespace {

// The order sets the rows and columns of the pictures below, whose loops count to 8; a new status
// needs those limits and the sheet sizes changed too.
constexpr std::array<PresenceStatus, 8> allStatuses{
    PresenceStatus::online,   PresenceStatus::away,         PresenceStatus::notAvailable,
    PresenceStatus::occupied, PresenceStatus::doNotDisturb, PresenceStatus::freeForChat,
    PresenceStatus::invisible, PresenceStatus::offline,
};

// Renders with a skin, and with or without the program's image files, then restores both.
class SkinAndResources {
public:
    // The previous skin is read in the initializer list, before the body replaces it. With images,
    // the resources in effect are left alone; without, an empty set overrides them for as long as
    // this object lives.
    SkinAndResources(MacVisualSkin skin, bool withImages)
        : m_previousSkin(ClassicTheme::currentSkin())
    {
        ClassicTheme::setCurrentSkin(skin);
        if (!withImages) {
            m_none = std::make_unique<ThemeResources>(std::nullopt);
            m_override = std::make_unique<ThemeResources::ScopedOverride>(*m_none);
        }
    }
    // Members are destroyed after this body and in reverse order, so the override ends before the
    // empty resources it refers to are freed.
    ~SkinAndResources() { ClassicTheme::setCurrentSkin(m_previousSkin); }

private:
    MacVisualSkin m_previousSkin;
    std::unique_ptr<ThemeResources> m_none;
    // Must stay declared after m_none, which it refers to.
    std::unique_ptr<ThemeResources::ScopedOverride> m_override;
};

// The panel colour is read once, when the sheet is made; a skin set afterwards doesn't run this
// call again. The caller owns the sheet, and the sheet owns the widgets created on it.
std::unique_ptr<ClassicPanelView> sheet(int width, int height)
{
    auto panel = std::make_unique<ClassicPanelView>();
    panel->setPanelColor(ClassicTheme::panelColor());
    panel->resize(width, height);
    return panel;
}

void caption(QWidget* parent, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ClassicTheme::font());
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ClassicTheme::entryFormTextColor());
    label->setPalette(palette);
    label->move(x, y);
    // Comes last because the size depends on the font and the text format; a label without a
    // layout doesn't size itself.
    label->adjustSize();
}

QImage panels()
{
    auto page = sheet(640, 420);
    auto* plain = new ClassicPanelView(page.get());
    plain->setGeometry(10, 10, 120, 60);
    auto* contactList = new ClassicPanelView(page.get());
    contactList->setPanelColor(ClassicTheme::contactListPanelColor());
    contactList->setGeometry(140, 10, 120, 60);
    auto* list = new ClassicListFrameView(page.get());
    list->setGeometry(270, 10, 100, 50);
    // A text field enabled, and below it one disabled.
    for (const bool enabled : {true, false}) {
        auto* field = new QLineEdit(QStringLiteral("someone@example.org"), page.get());
        field->setFont(ClassicTheme::font());
        ClassicTheme::styleTextField(field);
        field->setEnabled(enabled);
        // The enabled field lies at y 10 and the disabled one at y 40, which leaves 8 units
        // between them at a height of 22.
        field->setGeometry(380, enabled ? 10 : 40, 180, 22);
    }
    auto* settings = new ClassicSettingsPageView(QStringLiteral("Notifications"), page.get());
    // The page is 325 high and so ends at y 405, inside the sheet's 420.
    settings->setGeometry(10, 80, 448, 345 - 20);
    return renderWidget(*page);
}

QImage entryStrips()
{
    // Left: with the program's image files; right: the drawn fallback without them.
    auto page = sheet(120, 240);
    // Both strips are the same kind of widget with the same settings. They differ only in which of
    // the two renders their half of the picture is taken from.
    auto* withIcon = new ClassicEntryStripView(page.get());
    withIcon->setGeometry(5, 10, 50, 220);
    auto* fallback = new ClassicEntryStripView(page.get());
    fallback->setGeometry(65, 10, 50, 220);
    // Must come before the override below, which stays in force until the function returns.
    QImage image = renderWidget(*page);
    SkinAndResources none(MacVisualSkin::murvale, false);
    const QImage withoutImages = renderWidget(*page);
    // Column 60 is the middle of the 120 wide sheet, between the strips, which cover 5 to 54 and
    // 65 to 114. Both images come from the same page, so the coordinates match.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 60; x < image.width(); ++x)
            image.setPixel(x, y, withoutImages.pixel(x, y));
    return image;
}

QImage surfaceButtons()
{
    const std::pair<ClassicSurfaceButtonKind, QString> kinds[] = {
        {ClassicSurfaceButtonKind::text, QStringLiteral("OK")},
        {ClassicSurfaceButtonKind::addContact, QStringLiteral("Add contact")},
        {ClassicSurfaceButtonKind::menu, QStringLiteral("Menu")},
        {ClassicSurfaceButtonKind::settings, QString()},
        {ClassicSurfaceButtonKind::planet, QString()},
        {ClassicSurfaceButtonKind::status, QStringLiteral("Online")},
    };
    const QString states[] = {QStringLiteral("normal"), QStringLiteral("pressed"), QStringLiteral("disabled"),
                              QStringLiteral("focused"), QStringLiteral("entry form")};
    // Five columns of 120 and six rows of 34 plus margins give 620 by 244; the extra height at the
    // top holds the captions.
    auto page = sheet(20 + 5 * 120, 40 + 6 * 34);
    for (int column = 0; column < 5; ++column)
        caption(page.get(), states[column], 12 + column * 120, 8);
    ClassicSurfaceButton* focused = nullptr;
    for (int row = 0; row < 6; ++row) {
        const auto& [kind, title] = kinds[row];
        const bool square = kind == ClassicSurfaceButtonKind::settings || kind == ClassicSurfaceButtonKind::planet;
        for (int column = 0; column < 5; ++column) {
            auto* button = new ClassicSurfaceButton(title, kind, page.get());
            button->setPresence(PresenceStatus::online);
            // Row and column give the position: row 2, column 3 lies at x 372, y 96. Square kinds
            // are then resized to 40 by 30, which keeps the position and still fits the row height
            // of 34.
            button->setGeometry(12 + column * 120, 28 + row * 34, square ? 40 : 100, kind == ClassicSurfaceButtonKind::addContact ? 26 : 22);
            if (square)
                button->resize(40, 30);
            if (column == 1)
                button->setDown(true);
            if (column == 2)
                button->setEnabled(false);
            // A window has one focused widget at a time, so only the text button in the first row
            // can show the focused state; the rest of that column looks normal.
            if (column == 3 && row == 0)
                focused = button;
            if (column == 4)
                button->setUsesEntryFormPalette(true);
        }
    }
    // Lives until the function returns, so it covers the render. The skin is fixed here whatever
    // was set before.
    SkinAndResources skin(MacVisualSkin::murvale, true);
    if (focused)
        focused->setFocus();
    return renderShownWindow(*page);
}

// Pictures a single button, since focus can't be shown on several at once. Unlike the buttons
// above, it is never given a presence, so it shows its initial one.
QImage focusedButtons(ClassicSurfaceButtonKind kind, const QString& title)
{
    auto page = sheet(130, 44);
    auto* button = new ClassicSurfaceButton(title, kind, page.get());
    button->setGeometry(12, 10, 100, 22);
    SkinAndResources skin(MacVisualSkin::murvale, true);
    button->setFocus();
    return renderShownWindow(*page);
}

QImage statusButtons()
{
    // One entry for each column: the skin, and whether the program's image files are available.
    const std::pair<MacVisualSkin, bool> variants[] = {
        {MacVisualSkin::murvale, true},
        {MacVisualSkin::murvale, false},
        {MacVisualSkin::oldStyleLegacy, true},
        {MacVisualSkin::oldStyleLegacy, false},
    };
    auto page = sheet(20 + 4 * 150, 20 + 8 * 28);
    QImage image;
    // Each column is rendered in its own skin and resources onto the same page.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 8; ++row) {
            auto* button = new ClassicSurfaceButton(ClassicTheme::presenceImageName(allStatuses[row], false),
                                                    ClassicSurfaceButtonKind::status, page.get());
            button->setPresence(allStatuses[row]);
            button->setGeometry(10 + column * 150, 10 + row * 28, 140, 22);
        }
    }
    // A first render in the skin already in effect supplies the margins and the gaps between
    // columns; the loop replaces everything within the columns.
    image = renderWidget(*page);
    for (int column = 0; column < 4; ++column) {
        SkinAndResources skin(variants[column].first, variants[column].second);
        // The whole page is painted for each variant, but only its own band is kept: column 2
        // copies x 310 to 449. The skin object ends with each pass, so variants don't build on one
        // another.
        const QImage part = renderWidget(*page);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 10 + column * 150; x < 10 + column * 150 + 140; ++x)
                image.setPixel(x, y, part.pixel(x, y));
    }
    return image;
}

QImage optionButtons()
{
    auto page = sheet(460, 150);
    struct Option {
        QString title;
        ClassicOptionButton::OptionStyle style;
        Qt::CheckState state;
        bool enabled;
        bool immutable;
        bool focused;
    };
    using Style = ClassicOptionButton::OptionStyle;
    // The fields are title, style, check state, enabled, immutable and focused. Just one entry may
    // ask for focus; with more, the last would win.
    const Option options[] = {
        {QStringLiteral("Off"), Style::checkbox, Qt::Unchecked, true, false, false},
        {QStringLiteral("On"), Style::checkbox, Qt::Checked, true, false, false},
        {QStringLiteral("Mixed"), Style::checkbox, Qt::PartiallyChecked, true, false, false},
        {QStringLiteral("Disabled on"), Style::checkbox, Qt::Checked, false, false, false},
        {QStringLiteral("Fixed policy"), Style::checkbox, Qt::Checked, true, true, false},
        {QStringLiteral("Focused"), Style::checkbox, Qt::Unchecked, true, false, true},
        {QStringLiteral("Radio off"), Style::radio, Qt::Unchecked, true, false, false},
        {QStringLiteral("Radio on"), Style::radio, Qt::Checked, true, false, false},
    };
    ClassicOptionButton* focused = nullptr;
    int index = 0;
    for (const Option& option : options) {
        // Each radio button on its own parent, so both can show their state.
        QWidget* parent = page.get();
        if (option.style == Style::radio) {
            parent = new QWidget(page.get());
            // Items fill columns of four from the top: index 6, the first radio button, goes to
            // column 1, row 2, at x 230, y 70.
            parent->setGeometry(10 + (index / 4) * 220, 10 + (index % 4) * 30, 200, 20);
        }
        auto* button = new ClassicOptionButton(option.title, option.style, parent);
        // Checkboxes sit directly on the sheet and alternate between 18 and 20 high, so both
        // heights are covered. A radio button fills its own parent, which already holds the
        // position, so its coordinates start at 0.
        if (parent == page.get())
            button->setGeometry(10 + (index / 4) * 220, 10 + (index % 4) * 30, 200, index % 2 ? 20 : 18);
        else
            button->setGeometry(0, 0, 200, 20);
        button->setCheckState(option.state);
        button->setEnabled(option.enabled);
        button->setUsesImmutablePolicyStyle(option.immutable);
        if (option.focused)
            focused = button;
        ++index;
    }
    if (focused)
        focused->setFocus();
    return renderShownWindow(*page);
}

QImage indicators()
{
    const std::pair<MacVisualSkin, bool> variants[] = {
        {MacVisualSkin::murvale, true},
        {MacVisualSkin::murvale, false},
        {MacVisualSkin::oldStyleLegacy, true},
        {MacVisualSkin::oldStyleLegacy, false},
    };
    // Rows: the four variants; columns: eight presences at 16, then at 32, then unread marks.
    auto page = sheet(10 + 8 * 22 + 8 * 38 + 60, 10 + 4 * 40);
    QImage image = renderWidget(*page);
    for (int row = 0; row < 4; ++row) {
        // Each variant gets a strip of its own, made while the previous skin is in effect and
        // freed at the end of the pass.
        auto strip = sheet(page->width(), 40);
        for (int column = 0; column < 8; ++column) {
            auto* small = new PresenceIndicatorView(strip.get());
            small->setStatus(allStatuses[column]);
            small->setGeometry(10 + column * 22, 12, 16, 16);
            auto* large = new PresenceIndicatorView(strip.get());
            large->setStatus(allStatuses[column]);
            // A 32 high mark at y 4 and a 16 high one at y 12 both centre on y 20, as do the
            // unread marks, so the row lines up.
            large->setGeometry(10 + 8 * 22 + column * 38, 4, 32, 32);
        }
        auto* unread = new UnreadMessageIndicatorView(strip.get());
        unread->setGeometry(10 + 8 * 22 + 8 * 38 + 4, 12, 16, 16);
        auto* unreadSmall = new UnreadMessageIndicatorView(strip.get());
        unreadSmall->setGeometry(10 + 8 * 22 + 8 * 38 + 28, 16, 12, 8);
        // Set after the widgets are created but before they are painted, so only the painting has
        // to follow the skin. It is undone at the end of each pass.
        SkinAndResources skin(variants[row].first, variants[row].second);
        const QImage part = renderWidget(*strip);
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                image.setPixel(x, 5 + row * 40 + y, part.pixel(x, y));
    }
    return image;
}

} // namespace

// The functions are stored, not called, so skins and widgets are touched only when a page is
// rendered. Renders that take arguments are wrapped in a lambda.
void addThemePages(Gallery& gallery)
{
    gallery.add(QStringLiteral("theme-panels"), &panels);
    gallery.add(QStringLiteral("theme-entry-strip"), &entryStrips);
    gallery.add(QStringLiteral("theme-surface-buttons"), &surfaceButtons);
    gallery.add(QStringLiteral("theme-surface-button-focused-status"),
                [] { return focusedButtons(ClassicSurfaceButtonKind::status, QStringLiteral("Away")); });
    gallery.add(QStringLiteral("theme-status-buttons"), &statusButtons);
    gallery.add(QStringLiteral("theme-option-buttons"), &optionButtons);
    gallery.add(QStringLiteral("theme-indicators"), &indicators);
}

} // namespace zav::gallery
