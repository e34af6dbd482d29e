#include "app/windows/conversation/AppearanceEditor.h"

#include "app/theme/ClassicTheme.h"
#include "app/windows/conversation/AppearanceValues.h"
#include "app/windows/conversation/ColorWell.h"
#include "app/windows/conversation/ConversationStyle.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/Beep.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace zav {

namespace {

constexpr int rowSpacing = 4;

const std::array<const char*, 8> rowLabels{"Preferred font",      "Size",
                                           "Incoming text",       "Outgoing text",
                                           "Incoming background", "Outgoing background",
                                           "History background",  "Composer background"};

const std::array<const char*, 6> wellNames{"incomingTextWell",       "outgoingTextWell",
                                           "incomingBackgroundWell", "outgoingBackgroundWell",
                                           "historyBackgroundWell",  "composerBackgroundWell"};

} // namespace

AppearanceForm::AppearanceForm(const ConversationAppearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_font(new QLineEdit(appearance.preferredFont, this))
    , m_size(new QLineEdit(fontSizeText(appearance.fontSizeTenths), this))
{
    // The classic font: the desktop's own may be too wide for the labels to leave the
    // controls their 190 pixels of the 320.
    setFont(ClassicTheme::font());
    m_font->setObjectName(QStringLiteral("preferredFontField"));
    m_size->setObjectName(QStringLiteral("sizeField"));
    const std::array<quint32, 6> colours{appearance.incomingTextRGB,       appearance.outgoingTextRGB,
                                         appearance.incomingBackgroundRGB, appearance.outgoingBackgroundRGB,
                                         appearance.historyBackgroundRGB,  appearance.composerBackgroundRGB};
    for (std::size_t i = 0; i < m_wells.size(); ++i) {
        m_wells[i] = new ColorWell(colorFromRGB(colours[i]), this);
        m_wells[i]->setObjectName(QString::fromLatin1(wellNames[i]));
    }

    // Eight rows as tall as a colour well fill the 220-pixel form exactly 4 pixels apart;
    // 6 apart the last one would be cut off.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(rowSpacing);
    grid->setColumnMinimumWidth(1, 190);
    for (int row = 0; row < static_cast<int>(rowLabels.size()); ++row) {
        auto* label = new QLabel(QString::fromLatin1(rowLabels[static_cast<std::size_t>(row)]), this);
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        QWidget* control = row == 0 ? static_cast<QWidget*>(m_font)
                           : row == 1 ? static_cast<QWidget*>(m_size)
                                      : m_wells[static_cast<std::size_t>(row - 2)];
        if (row < 2)
            control->setFixedSize(190, ColorWell::wellSize.height());
        grid->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    }
    setFixedSize(320, 220);
}

ConversationAppearance AppearanceForm::appearance(ConversationFontFallback fallbackFamily) const
{
    ConversationAppearance result;
    result.preferredFont = m_font->text().trimmed();
    result.fallbackFamily = fallbackFamily;
    result.fontSizeTenths = fontSizeTenthsFromText(m_size->text());
    result.incomingTextRGB = rgbValue(m_wells[0]->color());
    result.outgoingTextRGB = rgbValue(m_wells[1]->color());
    result.incomingBackgroundRGB = rgbValue(m_wells[2]->color());
    result.outgoingBackgroundRGB = rgbValue(m_wells[3]->color());
    result.historyBackgroundRGB = rgbValue(m_wells[4]->color());
    result.composerBackgroundRGB = rgbValue(m_wells[5]->color());
    return result;
}

std::optional<AppearanceEdit> editConversationAppearance(quint64 peerUIN, const ConversationAppearance& current,
                                                         QWidget* parent)
{
    AppearanceForm form(current);
    AlertRequest request;
    request.messageText = QStringLiteral("Conversation Appearance");
    request.informativeText = QStringLiteral("This setting is synchronized for UIN %1. A missing font uses a local "
                                             "fallback without changing the saved name.")
                                  .arg(peerUIN);
    request.buttonTitles = {QStringLiteral("Save"), QStringLiteral("Reset"), QStringLiteral("Cancel")};
    request.accessoryView = &form;
    request.style = AlertStyle::question;

    switch (runAlert(request, parent)) {
    case alertThirdButtonReturn:
        return std::nullopt;
    case alertSecondButtonReturn:
        return AppearanceEdit{defaultConversationAppearance(), true};
    default:
        break;
    }
    const ConversationAppearance edited = form.appearance(current.fallbackFamily);
    if (!edited.isValid()) {
        beep();
        return std::nullopt;
    }
    return AppearanceEdit{edited, false};
}

} // namespace zav

#include "moc_AppearanceEditor.cpp"
