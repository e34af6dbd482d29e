#pragma once

#include "domain/PresenceStatus.h"
#include "platform/graphics/DynamicColor.h"

namespace zav {

// The presence tints of contact rows. In the light appearance each presence has its own
// pale row colour, a deeper selection fill and a dark name colour that deepens further
// when the row is selected; in the dark appearance every presence uses the desktop's
// plain list colours.
namespace ContactListColors {

const DynamicColor& rowBackground(PresenceStatus presence);
const DynamicColor& selectionFill(PresenceStatus presence);
const DynamicColor& name(PresenceStatus presence, bool selected);

} // namespace ContactListColors

} // namespace zav
