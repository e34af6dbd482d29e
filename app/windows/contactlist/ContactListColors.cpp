/*
 * Picks the light and dark colour pair for a contact row from the contact's presence. The three
 * public functions go through tintFor, which maps the presence to one of five static tints and
 * returns a reference into it. The tints differ only in their light half, because tint() gives
 * them all the same dark half.
 */
#include "app/windows/contactlist/ContactListColors.h"

#include <array>

namespace zav::ContactListColors {

namespace {

// The desktop's dark list colours: control background, selected content background,
// label and the text on a selection.
const QColor darkRowBackground(30, 30, 30);
const QColor darkSelectionFill(0, 88, 208);
const QColor darkName(255, 255, 255, 217);
const QColor darkSelectedName(255, 255, 255);

struct Tint {
    DynamicColor rowBackground;
    DynamicColor selectionFill;
    DynamicColor name;
    DynamicColor selectedName;
};

Tint tint(QColor row, QColor selection, QColor name, QColor selectedName)
{
    return Tint{DynamicColor(row, darkRowBackground), DynamicColor(selection, darkSelectionFill),
                DynamicColor(name, darkName), DynamicColor(selectedName, darkSelectedName)};
}

const Tint& tintFor(PresenceStatus presence)
{
    // Built on the first call and kept until the program ends, so the references the public
    // functions return stay valid after the call.
    static const Tint offline = tint({232, 232, 228}, {207, 207, 203}, {84, 84, 84}, {62, 62, 62});
    static const Tint online = tint({235, 246, 232}, {204, 229, 199}, {22, 47, 24}, {14, 34, 16});
    static const Tint away = tint({250, 245, 218}, {238, 218, 155}, {48, 43, 28}, {28, 24, 16});
    static const Tint busy = tint({247, 232, 228}, {226, 193, 186}, {64, 32, 30}, {40, 20, 18});
    static const Tint invisible = tint({241, 235, 247}, {216, 204, 231}, {55, 43, 67}, {35, 27, 43});
    switch (presence) {
    case PresenceStatus::online:
    case PresenceStatus::freeForChat:
        return online;
    case PresenceStatus::away:
    case PresenceStatus::notAvailable:
        return away;
    case PresenceStatus::occupied:
    case PresenceStatus::doNotDisturb:
        return busy;
    case PresenceStatus::invisible:
        return invisible;
    // Offline leaves the switch and shares the last return with a value that matches no case, so
    // the function has a tint for any input.
    case PresenceStatus::offline:
        break;
    }
    return offline;
}

} // namespace

const DynamicColor& rowBackground(PresenceStatus presence)
{
    return tintFor(presence).rowBackground;
}

const DynamicColor& selectionFill(PresenceStatus presence)
{
    return tintFor(presence).selectionFill;
}

const DynamicColor& name(PresenceStatus presence, bool selected)
{
    return selected ? tintFor(presence).selectedName : tintFor(presence).name;
}

} // namespace zav::ContactListColors
