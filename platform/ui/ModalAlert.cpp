#include "platform/ui/ModalAlert.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zav {
namespace {

const QString cancelTitle = QStringLiteral("Cancel");

QStyle::StandardPixmap iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::informational:
        return QStyle::SP_MessageBoxInformation;
    case AlertStyle::critical:
        return QStyle::SP_MessageBoxCritical;
    case AlertStyle::warning:
        break;
    }
    return QStyle::SP_MessageBoxWarning;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    return label;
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
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(iconFor(request.style), nullptr, this).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);

    auto* message = plainLabel(request.messageText, this);
    message->setObjectName(QStringLiteral("alertMessageText"));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);

    auto* texts = new QVBoxLayout;
    texts->addWidget(message);
    if (!request.informativeText.isEmpty()) {
        auto* informative = plainLabel(request.informativeText, this);
        informative->setObjectName(QStringLiteral("alertInformativeText"));
        texts->addWidget(informative);
    }
    if (request.accessoryView) {
        m_accessory = request.accessoryView;
        texts->addWidget(m_accessory);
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

    // The first button sits at the trailing edge, the others to its left in order.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (auto it = m_buttons.crbegin(); it != m_buttons.crend(); ++it)
        row->addWidget(*it);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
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
    return alert.exec();
}

void ModalAlert::reject()
{
    if (m_cancelAnswer >= 0)
        done(m_cancelAnswer);
}

} // namespace zav
