#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace zav {

// Keeps a form's keyboard while a request runs with its fields disabled. Disabling the field
// that has the keyboard would hand it on to the next control that takes it (a button that
// Space then presses) or to nothing at all, so that typing after a failed request is lost.
// The window holds the keyboard meanwhile and gives it back to the field it was in.
class FormKeyboard {
public:
    explicit FormKeyboard(QWidget& window) : m_window(window) {}

    // Before the fields are disabled. When the keyboard is in none of `fields` (the request
    // was started from a button), typing goes on in `fallback` afterwards.
    void hold(const QList<QWidget*>& fields, QWidget* fallback);
    // After the fields are enabled again; unless the keyboard was placed elsewhere meanwhile
    // (a new showing of the window, the next stage of the form).
    void giveBack();

private:
    QWidget& m_window;
    QPointer<QWidget> m_field;
};

} // namespace zav
