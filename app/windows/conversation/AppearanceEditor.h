#pragma once

#include "domain/ConversationAppearance.h"

#include <QWidget>

#include <array>
#include <optional>

class QLineEdit;

namespace zav {

class ColorWell;

// The editor's rows: the font name, the size in points and the six colours.
class AppearanceForm : public QWidget {
    Q_OBJECT

public:
    explicit AppearanceForm(const ConversationAppearance& appearance, QWidget* parent = nullptr);

    QLineEdit* fontField() const { return m_font; }
    QLineEdit* sizeField() const { return m_size; }
    // In row order: incoming text, outgoing text, incoming background, outgoing
    // background, history background, composer background.
    const std::array<ColorWell*, 6>& wells() const { return m_wells; }

    // What the rows say now; the fallback family has no row and is passed in.
    ConversationAppearance appearance(ConversationFontFallback fallbackFamily) const;

private:
    QLineEdit* m_font;
    QLineEdit* m_size;
    std::array<ColorWell*, 6> m_wells{};
};

struct AppearanceEdit {
    ConversationAppearance appearance;
    bool reset = false;
};

// Asks for a new appearance of the peer's conversation, starting from the one in force.
// Nothing when the user cancels, or when the saved values break the validity rule (the
// refusal beeps).
std::optional<AppearanceEdit> editConversationAppearance(quint64 peerUIN, const ConversationAppearance& current,
                                                         QWidget* parent);

} // namespace zav
