/*
 * Lays out a small fixed window with three text lines and an OK button, and closes it on OK,
 * Return or Enter. The constructor does all the building, so showing it again only brings forward
 * and centres the same widgets.
 */
#include "app/windows/signin/AboutWindowController.h"

#include "app/theme/FormControls.h"
#include "app/theme/ClassicPanelView.h"
#include "app/theme/ClassicSurfaceButton.h"
#include "platform/core/BundleInfo.h"
#include "platform/graphics/SystemColors.h"

#include <QKeyEvent>
#include <QLabel>

namespace zav {

AboutWindowController::AboutWindowController()
    : AboutWindowController(applicationVersionString())
{
}

// The text is appended to "Version " as it is, so it should hold just the number.
AboutWindowController::AboutWindowController(const QString& versionText)
    : WindowBase(contentSize, QStringLiteral("About Murvale"))
{
    // Frames count y from the bottom, so placing needs the window height: the name at y 142 with
    // height 24 gets its top at 180 - 142 - 24 = 14.
    const int height = contentSize.height();
    ClassicPanelView* panel = form::installPanel(*this);

    // The desktop's ordinary label colour, in light and dark alike.
    const auto label = [panel](const QString& name, const QString& text, bool bold = false) {
        QLabel* created = form::addLabel(panel, name, text, bold);
        form::setTextColour(created, SystemColors::label());
        return created;
    };
    QLabel* name = label(QStringLiteral("nameLabel"), QStringLiteral("Murvale"), true);
    name->setAccessibleName(QStringLiteral("Murvale"));
    form::place(name, {14, 142, 322, 24}, height);

    QLabel* version = label(QStringLiteral("versionLabel"), QStringLiteral("Version ") + versionText);
    version->setAccessibleName(QStringLiteral("Client version"));
    form::place(version, {14, 117, 322, 18}, height);

    QLabel* publisher = label(QStringLiteral("publisherLabel"), publisherLine);
    publisher->setAccessibleName(QStringLiteral("Publisher"));
    form::place(publisher, {14, 68, 322, 18}, height);

    ClassicSurfaceButton* ok = form::addTextButton(panel, QStringLiteral("okButton"), QStringLiteral("OK"),
                                                   QStringLiteral("Close About Murvale"), false);
    // The right edge, 254 + 82 = 336, lines up with that of the labels, 14 + 322.
    form::place(ok, {254, 12, 82, 24}, height);
    connect(ok, &QAbstractButton::clicked, this, &AboutWindowController::closeWindow);
}

void AboutWindowController::showWindow()
{
    showAndActivate();
    centerOnScreen();
}

void AboutWindowController::closeWindow()
{
    close();
}

void AboutWindowController::keyPressEvent(QKeyEvent* event)
{
    // Both the main Return key and the keypad's Enter close the window, wherever the focus is,
    // unless the focused widget uses the key itself. Other keys go on to WindowBase.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        closeWindow();
        return;
    }
    WindowBase::keyPressEvent(event);
}

} // namespace zav

#include "moc_AboutWindowController.cpp"
