#pragma once

#include "domain/PresenceStatus.h"

#include <QRectF>

#include <optional>

class QPainter;

namespace zav {

// The background and selection of one table row: a contact row is tinted by its
// contact's presence and filled deeper when selected; a header row keeps the list colour
// and shows its selection as a one-pixel focus outline.
class ContactListRowView {
public:
    std::optional<PresenceStatus> contactPresence; // none for header rows
    bool isGroup = false;

    void drawBackground(QPainter& painter, const QRectF& rect) const;
    // bounds is the whole row; rect the part to fill.
    void drawSelection(QPainter& painter, const QRectF& bounds, const QRectF& rect) const;
};

} // namespace zav
