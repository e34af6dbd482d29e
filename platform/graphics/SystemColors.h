#pragma once

#include "platform/graphics/DynamicColor.h"

namespace zav {

// The desktop's own semantic colours, as the program draws them. They are fixed pairs rather
// than the style's palette so that a pinned appearance renders the same on every machine.
namespace SystemColors {

const DynamicColor& windowBackground(); // the plain window background
const DynamicColor& textBackground();   // behind editable text
const DynamicColor& label();            // ordinary text
const DynamicColor& secondaryLabel();   // de-emphasised text
const DynamicColor& disabledControlText();
const DynamicColor& focusRing();        // the keyboard focus indicator

} // namespace SystemColors

} // namespace zav
