#pragma once

#include "domain/PresenceStatus.h"

#include <QAbstractButton>
#include <QRectF>

class QPainter;

namespace zav {

// The looks of a surface button: the toolbar buttons of the contact list (add contact, menu,
// and the unused settings and planet glyphs), plain text buttons, and the status button.
enum class ClassicSurfaceButtonKind {
    addContact,
    text,
    menu,
    settings,
    planet,
    status,
};

// The push button of every window, drawn in the classic look. It stays an ordinary button:
// clicked, keyboard activation and focus work as usual; only the drawing is its own. While
// pressed, the content moves by one pixel right and down and the bevel turns inwards.
// Layout is in widget coordinates (y grows downwards).
class ClassicSurfaceButton : public QAbstractButton {
    Q_OBJECT
public:
    ClassicSurfaceButton(const QString& title, ClassicSurfaceButtonKind kind, QWidget* parent = nullptr);

    ClassicSurfaceButtonKind kind() const { return m_kind; }
    void setKind(ClassicSurfaceButtonKind kind) { m_kind = kind; }
    // The entry forms' text colours for the title instead of the ordinary label colours.
    bool usesEntryFormPalette() const { return m_usesEntryFormPalette; }
    void setUsesEntryFormPalette(bool uses) { m_usesEntryFormPalette = uses; }
    // The presence a status button shows. Does not repaint; the owner calls update().
    PresenceStatus presence() const { return m_presence; }
    void setPresence(PresenceStatus presence) { m_presence = presence; }

    // The square of a glyph (settings, planet): 8 less than the shorter side, kept between
    // 10 and 16, centred, moved by offset.
    QRectF glyphRect(qreal offset) const;
    // Where a status button puts its icon and its title for a press offset.
    QRectF statusIconRect(qreal offset) const;
    QRectF statusTitleRect(qreal offset) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawStatusBevel(QPainter& painter, bool pressed) const;
    void drawSurface(QPainter& painter, bool pressed) const;
    void drawTitle(QPainter& painter, Qt::Alignment alignment, const QRectF& rect) const;
    void drawAddContactContent(QPainter& painter, qreal offset) const;
    void drawStatusContent(QPainter& painter, qreal offset) const;
    void drawFocusRingIfFocused(QPainter& painter) const;
    QColor glyphColor(QColor color) const;

    ClassicSurfaceButtonKind m_kind;
    bool m_usesEntryFormPalette = false;
    PresenceStatus m_presence = PresenceStatus::offline;
};

} // namespace zav
