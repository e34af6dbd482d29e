#pragma once

#include <QLabel>

namespace zav {

// A plain-text label that wraps at word boundaries and, when the text needs more lines than
// its height holds, ends the last line it can show with an ellipsis. text() keeps the whole
// text.
class ElidingWrapLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidingWrapLabel(const QString& text, QWidget* parent = nullptr);

    // The lines drawn for a text, font and size: the wrapped lines that fit, the last of
    // them elided at its end when text remains below it.
    static QStringList visibleLines(const QString& text, const QFont& font, const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zav
