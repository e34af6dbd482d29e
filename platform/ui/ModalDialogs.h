#pragma once

#include <functional>

class QDialog;

namespace zav {

// The modal dialogs running now. Each runs an event loop of its own inside whatever opened
// it, so the world may change under it: a sign-out, a switch of account or a quit may come
// while it waits for the user. Every modal dialog of the program runs through here, so that
// such a change can close them all first, and so that no window a dialog sits on is taken
// apart while that dialog's loop is still on the stack. Main thread only.
class ModalDialogs {
public:
    // Runs the dialog modally (QDialog::exec) and returns its result; it counts as open
    // until then. One that closeAll ended answers as its close did, whatever it accepted
    // after that.
    static int run(QDialog& dialog);

    static bool anyOpen();

    // Closes every open dialog as its close button would, the most recent first, and with
    // each the questions it asked of its own accord: an alert answers its Cancel (or,
    // without one, its only way out), a panel cancels, a panel's question declines. Each one
    // returns to whatever opened it once its loop gets control again.
    static void closeAll();

    // Runs the work once no dialog is open any more: at once when none is, else when the
    // last open dialog has returned.
    static void whenNoneOpen(std::function<void()> work);
};

} // namespace zav
