#pragma once

#include <QColor>
#include <QPlainTextEdit>

#include <functional>

namespace zav {

// The composer: plain text only. Ctrl+Return sends; Return alone, or with Shift or Alt,
// starts a new line.
class MessageInputTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MessageInputTextView(QWidget* parent = nullptr);

    std::function<void()> onSend;

    QColor paletteTextColor;
    QColor paletteBackgroundColor;

    // Paints the view, its text and its cursor in the two palette colours.
    void applyPalette();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool m_applyingPalette = false;
};

} // namespace zav
