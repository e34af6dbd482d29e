/*
 * Sends beeps to a replaceable process-wide hook, or to QApplication while it is empty.
 */
#include "platform/ui/Beep.h"

#include <QApplication>

namespace zav {
namespace {

BeepHook& installedHook()
{
    static BeepHook hook;
    return hook;
}

} // namespace

void beep()
{
    if (const BeepHook& hook = installedHook())
        hook();
    else
        QApplication::beep();
}

BeepHook setBeepHook(BeepHook hook)
{
    BeepHook previous = std::move(installedHook());
    // Assigned even when empty: the move above leaves the old hook unspecified.
    installedHook() = std::move(hook);
    return previous;
}

} // namespace zav
