#pragma once

#include <QLabel>

namespace zav {

// A one-line plain-text label that cuts what does not fit at the tail with an ellipsis.
// text() keeps the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zav
