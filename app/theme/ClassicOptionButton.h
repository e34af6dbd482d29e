#pragma once

#include <QAbstractButton>
#include <QRectF>

namespace zav {

// The classic checkbox (and radio button) of the preferences pages and the directory window.
// It stays an ordinary checkable button: clicking, Space and focus toggle it as usual; a
// checkbox can also show the mixed state, which draws as an empty box.
class ClassicOptionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class OptionStyle {
        checkbox,
        radio,
    };

    ClassicOptionButton(const QString& title, OptionStyle optionStyle, QWidget* parent = nullptr);

    OptionStyle optionStyle() const { return m_optionStyle; }

    // Drawn greyed as a fixed policy whatever its enabled state.
    bool usesImmutablePolicyStyle() const { return m_usesImmutablePolicyStyle; }
    void setUsesImmutablePolicyStyle(bool uses) { m_usesImmutablePolicyStyle = uses; }

    Qt::CheckState checkState() const;
    void setCheckState(Qt::CheckState state);

    // The 13 x 13 box, vertically centred at the left edge, on half-pixel lines.
    QRectF boxRect() const;
    // The title's column: from x 19 to the right edge.
    QRectF titleColumn() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
    bool hitButton(const QPoint& position) const override;

private:
    OptionStyle m_optionStyle;
    bool m_usesImmutablePolicyStyle = false;
    bool m_mixed = false;
};

} // namespace zav
