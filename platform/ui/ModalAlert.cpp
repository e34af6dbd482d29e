#include "platform/ui/ModalAlert.h"

#include "platform/ui/ModalDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace zav {
namespace {

const QString cancelTitle = QStringLiteral("Cancel");

// The width of the texts, unless a wider accessory view or a longer word widens them.
constexpr int textColumnWidth = 300;

QStyle::StandardPixmap iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::informational:
        return QStyle::SP_MessageBoxInformation;
    case AlertStyle::critical:
        return QStyle::SP_MessageBoxCritical;
    case AlertStyle::question:
        return QStyle::SP_MessageBoxQuestion;
    case AlertStyle::warning:
        break;
    }
    return QStyle::SP_MessageBoxWarning;
}

// The text in lines that fit the width, broken only at spaces: Qt's own wrapping would also
// break after a hyphen or a slash and split an option such as "--real-service" or a word
// such as "non-loopback". A word wider than the width keeps a line of its own.
QString wrappedAtSpaces(const QString& text, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines.append(line);
                line = word;
            } else {
                line = longer;
            }
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

QLabel* plainLabel(const QString& text, QWidget* parent, const QFont& font, int width)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(font);
    label->setText(wrappedAtSpaces(text, QFontMetrics(font), width));
    label->setMinimumWidth(width);
    return label;
}

// The accessory's first control that takes the keyboard focus: the field the alert asks to
// fill in, or the choice it asks to make. None in a picture or a plain text.
QWidget* firstFocusable(QWidget* accessory)
{
    const auto takesFocus = [](const QWidget* widget) {
        return widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    };
    if (takesFocus(accessory))
        return accessory;
    const QList<QWidget*> controls = accessory->findChildren<QWidget*>();
    const auto found = std::find_if(controls.cbegin(), controls.cend(), takesFocus);
    return found != controls.cend() ? *found : nullptr;
}

// Button titles would otherwise lose an "&" to Qt's mnemonic markup.
QString literalButtonTitle(QString title)
{
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

ModalAlert::ModalAlert(const AlertRequest& request, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QString());
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("alertIcon"));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(iconFor(request.style), nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);

    // Like the alert's frame, the accessory keeps the size the caller gave it; a plain
    // container of placed controls has no size of its own to offer the layout.
    if (request.accessoryView) {
        m_accessory = request.accessoryView;
        m_accessory->setFixedSize(m_accessory->size());
    }
    const int textWidth = std::max(textColumnWidth, m_accessory ? m_accessory->width() : 0);

    QFont bold = font();
    bold.setBold(true);
    auto* message = plainLabel(request.messageText, this, bold, textWidth);
    message->setObjectName(QStringLiteral("alertMessageText"));

    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    if (!request.informativeText.isEmpty()) {
        auto* informative = plainLabel(request.informativeText, this, font(), textWidth);
        informative->setObjectName(QStringLiteral("alertInformativeText"));
        texts->addWidget(informative);
    }
    if (m_accessory) {
        texts->addWidget(m_accessory, 0, Qt::AlignLeft);
        m_accessory->show();
    }

    auto* body = new QHBoxLayout;
    body->addWidget(icon, 0, Qt::AlignTop);
    body->addLayout(texts, 1);

    const QStringList titles = request.buttonTitles.isEmpty() ? QStringList{QStringLiteral("OK")}
                                                              : request.buttonTitles;
    QPushButton* first = nullptr;
    for (qsizetype index = 0; index < titles.size(); ++index) {
        auto* button = new QPushButton(literalButtonTitle(titles[index]), this);
        button->setObjectName(QStringLiteral("alertButton%1").arg(index));
        button->setAutoDefault(false);
        const int answer = alertFirstButtonReturn + static_cast<int>(index);
        connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
        if (titles[index] == cancelTitle && m_cancelAnswer < 0)
            m_cancelAnswer = answer;
        if (!first)
            first = button;
        m_buttons.append(button);
    }
    first->setDefault(true);
    m_closeAnswer = m_cancelAnswer >= 0 ? m_cancelAnswer : alertFirstButtonReturn + int(m_buttons.size()) - 1;

    // The first button sits at the trailing edge, the others to its left in order.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (auto it = m_buttons.crbegin(); it != m_buttons.crend(); ++it)
        row->addWidget(*it);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Typing goes where the alert asks for something, not to the first button.
    if (m_accessory) {
        if (QWidget* control = firstFocusable(m_accessory))
            control->setFocus(Qt::OtherFocusReason);
    }
}

ModalAlert::~ModalAlert()
{
    // The accessory belongs to the caller.
    if (m_accessory) {
        m_accessory->hide();
        m_accessory->setParent(nullptr);
    }
}

int ModalAlert::run(const AlertRequest& request, QWidget* parent)
{
    ModalAlert alert(request, parent);
    return ModalDialogs::run(alert);
}

void ModalAlert::reject()
{
    if (m_cancelAnswer >= 0)
        done(m_cancelAnswer);
}

void ModalAlert::closeEvent(QCloseEvent* event)
{
    // A close must end the alert: a quit closes every window and gives up when one stays.
    if (isVisible())
        done(m_closeAnswer);
    QDialog::closeEvent(event);
}

} // namespace zav

#include "moc_ModalAlert.cpp"
