#pragma once

#include "platform/ui/WindowBase.h"

#include <QString>

namespace zav {

// The product's name, the application's version and the publisher in a small fixed window.
// It stays open independently of signing in and out.
class AboutWindowController : public WindowBase {
    Q_OBJECT

public:
    static constexpr QSize contentSize{350, 180};
    static inline const QString publisherLine = QStringLiteral("Murvale Labs, Kestrel Bay");

    // Shows the version the application reports about itself.
    AboutWindowController();
    // Shows the given version text instead.
    explicit AboutWindowController(const QString& versionText);

    // Shows the window centred anew and in front.
    void showWindow();
    // "OK" and Return: closes the window; the same one shows again next time.
    void closeWindow();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace zav
