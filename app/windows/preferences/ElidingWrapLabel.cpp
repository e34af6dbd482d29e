#include "app/windows/preferences/ElidingWrapLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace zav {

ElidingWrapLabel::ElidingWrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QStringList ElidingWrapLabel::visibleLines(const QString& original, const QFont& font, const QSize& size)
{
    // One paragraph: a line break in a name must not start a line of its own.
    QString text = original;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetricsF metrics(font);
    const qreal lineHeight = metrics.lineSpacing();
    // At least one line is shown, however short the label.
    const int lineLimit = std::max(1, static_cast<int>(std::floor(size.height() / lineHeight)));

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(size.width());
        if (lines.size() + 1 == lineLimit) {
            const QString rest = text.mid(line.textStart());
            // Whatever is left runs on in the last line and is cut with an ellipsis.
            if (line.textStart() + line.textLength() < text.size())
                lines.append(metrics.elidedText(rest, Qt::ElideRight, size.width()));
            else
                lines.append(rest.trimmed());
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

void ElidingWrapLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const qreal lineHeight = QFontMetricsF(font()).lineSpacing();
    qreal y = area.top();
    for (const QString& line : visibleLines(text(), font(), area.size())) {
        painter.drawText(QRectF(area.left(), y, area.width(), lineHeight), Qt::AlignLeft | Qt::AlignTop, line);
        y += lineHeight;
    }
}

} // namespace zav

#include "moc_ElidingWrapLabel.cpp"
