#pragma once

#include "domain/PresenceStatus.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace zav {

// A contact's presence: its icon (the legacy icon in the legacy skin), else a drawn
// eight-petal mark in the presence's colours, else "?" when the legacy skin lacks its icons.
// Setting status does not repaint; the owner calls update().
class PresenceIndicatorView : public QWidget {
    Q_OBJECT
public:
    explicit PresenceIndicatorView(QWidget* parent = nullptr);

    PresenceStatus status() const { return m_status; }
    void setStatus(PresenceStatus status) { m_status = status; }

    // What the view draws, into bounds given in widget coordinates. The status button and
    // the entry strip draw it too when their own icon is missing.
    static void paintIndicator(QPainter& painter, const QRectF& bounds, PresenceStatus status);
    // The eight petals and the centre, or nothing when bounds are too small for them.
    static void drawPresenceMark(QPainter& painter, const QRectF& bounds, PresenceStatus status);

    static QColor petalColor(PresenceStatus status);
    static QColor centerColor(PresenceStatus status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PresenceStatus m_status = PresenceStatus::offline;
};

} // namespace zav
