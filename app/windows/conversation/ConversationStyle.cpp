#include "app/windows/conversation/ConversationStyle.h"

#include "platform/graphics/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace zav {

ConversationAppearance defaultConversationAppearance()
{
    ConversationAppearance appearance;
    appearance.preferredFont = QStringLiteral("Tahoma");
    appearance.fallbackFamily = ConversationFontFallback::sans;
    appearance.fontSizeTenths = 100;
    appearance.incomingTextRGB = 0x222222;
    appearance.outgoingTextRGB = 0x173F86;
    appearance.incomingBackgroundRGB = 0xF2F8EF;
    appearance.outgoingBackgroundRGB = 0xF1F5FF;
    appearance.historyBackgroundRGB = 0xFFFFFF;
    appearance.composerBackgroundRGB = 0xFFFFFF;
    return appearance;
}

QColor colorFromRGB(quint32 rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

namespace {

bool isInstalled(const QString& family)
{
    return !family.isEmpty() && QFontDatabase::hasFamily(family);
}

QFont fallbackFont(ConversationFontFallback family)
{
    switch (family) {
    case ConversationFontFallback::serif:
        if (isInstalled(QStringLiteral("Times New Roman")))
            return QFont(QStringLiteral("Times New Roman"));
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    case ConversationFontFallback::mono: {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setWeight(QFont::Normal);
        return font;
    }
    case ConversationFontFallback::sans:
        break;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

} // namespace

QFont conversationFont(const ConversationAppearance& appearance)
{
    QFont font = isInstalled(appearance.preferredFont) ? QFont(appearance.preferredFont)
                                                       : fallbackFont(appearance.fallbackFamily);
    // The user's type size in points: a point of this look is a pixel, as for every other
    // font and frame of the windows, so the transcript's text stands in the same proportion
    // to the rest as where the size was chosen. The request keeps the tenth, but Qt's font
    // matching rounds every size to a whole pixel before it chooses a glyph engine, whatever
    // the hinting: 12.3 draws as 12 and 12.5 as 13.
    Fonts::setPixelSize(font, appearance.fontSizeTenths / 10.0);
    return font;
}

const QFont& ConversationFontCache::font(const ConversationAppearance& appearance)
{
    if (!m_font || m_preferredFont != appearance.preferredFont || m_fallbackFamily != appearance.fallbackFamily ||
        m_fontSizeTenths != appearance.fontSizeTenths) {
        m_font = conversationFont(appearance);
        m_preferredFont = appearance.preferredFont;
        m_fallbackFamily = appearance.fallbackFamily;
        m_fontSizeTenths = appearance.fontSizeTenths;
    }
    return *m_font;
}

} // namespace zav
