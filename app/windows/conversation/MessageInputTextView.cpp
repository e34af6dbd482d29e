#include "app/windows/conversation/MessageInputTextView.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace zav {

MessageInputTextView::MessageInputTextView(QWidget* parent)
    : QPlainTextEdit(parent)
    , paletteTextColor(palette().color(QPalette::Text))
    , paletteBackgroundColor(palette().color(QPalette::Base))
{
    setUndoRedoEnabled(true);
    document()->setDocumentMargin(2);
}

void MessageInputTextView::applyPalette()
{
    m_applyingPalette = true;
    QPalette colours = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Base, paletteBackgroundColor);
        colours.setColor(group, QPalette::Text, paletteTextColor);
    }
    setPalette(colours);
    viewport()->setAutoFillBackground(true);

    QTextCharFormat typing = currentCharFormat();
    typing.setForeground(paletteTextColor);
    typing.setFont(font());
    setCurrentCharFormat(typing);
    if (!document()->isEmpty()) {
        QTextCharFormat colour;
        colour.setForeground(paletteTextColor);
        QTextCursor whole(document());
        whole.select(QTextCursor::Document);
        whole.mergeCharFormat(colour);
    }
    viewport()->update();
    m_applyingPalette = false;
}

void MessageInputTextView::keyPressEvent(QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter sends as the main Return does.
    if (returnKey && event->modifiers().testFlag(Qt::ControlModifier)) {
        if (onSend)
            onSend();
        event->accept();
        return;
    }
    if (returnKey) {
        // A plain line break whatever the other modifiers say; Shift+Return would
        // otherwise insert a line separator that reads differently once sent.
        textCursor().insertText(QStringLiteral("\n"));
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MessageInputTextView::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // A new system palette (light or dark) must not replace the conversation's colours.
    if (event->type() == QEvent::PaletteChange && !m_applyingPalette)
        applyPalette();
}

} // namespace zav


#include "moc_MessageInputTextView.cpp"
