/*
 * Checks the About window's frames, texts, version and closing. Each test builds its own windows
 * and finds their child widgets by object name through control. Expected frames are written with y
 * counted from the bottom edge, and topLeftFrame turns them into Qt's coordinates using the
 * content height: the name label at 142, 24 high in 180, has its top at 180 - 142 - 24 = 14.
 */
#include "app/windows/signin/AboutWindowController.h"
#include "platform/core/BundleInfo.h"
#include "platform/graphics/Appearance.h"
#include "platform/graphics/SystemColors.h"
#include "tests/shell/WindowTestSupport.h"

#include <QGuiApplication>
#include <QScreen>

namespace zav {
namespace {

using test::control;

TEST(AboutWindowTest, HasItsSizeTitleFramesAndTexts)
{
    AboutWindowController window(QStringLiteral("1.4.2"));
    window.showWindow();
    EXPECT_EQ(window.size(), QSize(350, 180));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("About Murvale"));

    const struct {
        const char* name;
        QRect frame;
        QString text;
        const char* accessibleName;
    } cases[] = {
        {"nameLabel", test::topLeftFrame(14, 142, 322, 24, 180), QStringLiteral("Murvale"), "Murvale"},
        {"versionLabel", test::topLeftFrame(14, 117, 322, 18, 180), QStringLiteral("Version 1.4.2"),
         "Client version"},
        {"publisherLabel", test::topLeftFrame(14, 68, 322, 18, 180), AboutWindowController::publisherLine,
         "Publisher"},
        {"okButton", test::topLeftFrame(254, 12, 82, 24, 180), QStringLiteral("OK"), "Close About Murvale"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fetched as a plain QWidget because the table mixes labels with a button; the cast below
        // decides which text() to read.
        QWidget& widget = control(window, c.name);
        EXPECT_EQ(widget.geometry(), c.frame);
        EXPECT_EQ(widget.accessibleName(), QLatin1String(c.accessibleName));
        if (auto* label = qobject_cast<QLabel*>(&widget)) {
            EXPECT_EQ(label->text(), c.text);
        } else {
            // The one row that is not a label is okButton, so the static cast holds. A new row of
            // another kind would need its own branch.
            EXPECT_EQ(static_cast<QAbstractButton&>(widget).text(), c.text);
        }
    }
    EXPECT_TRUE(control<QLabel>(window, "nameLabel").font().bold());
    // Readable in both appearances, whatever palette the desktop has.
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        setAppearanceOverride(appearance);
        for (const char* name : {"nameLabel", "versionLabel", "publisherLabel"})
            EXPECT_EQ(test::textColour(control<QLabel>(window, name)), SystemColors::label().resolved(appearance))
                << name;
    }
    // The override is not tied to this window, so it is cleared for the tests that run later in
    // the same process.
    setAppearanceOverride(std::nullopt);
}

TEST(AboutWindowTest, ShowsTheApplicationsOwnVersion)
{
    // The temporary window lives until the end of the full expression, so the label is still there
    // when text() is read.
    EXPECT_EQ(control<QLabel>(AboutWindowController(), "versionLabel").text(),
              QStringLiteral("Version ") + applicationVersionString());
    // A bundle without a version text falls back to the built-in one.
    EXPECT_EQ(control<QLabel>(AboutWindowController(applicationVersionString(BundleInfo())), "versionLabel").text(),
              QStringLiteral("Version 0.2.20"));
}

TEST(AboutWindowTest, OKAndReturnCloseTheSameWindowWhichShowsAgainCentred)
{
    AboutWindowController window(QStringLiteral("1.0"));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    for (const bool useReturn : {false, true}) {
        SCOPED_TRACE(useReturn ? "Return" : "OK");
        window.showWindow();
        // One pixel of slack covers rounding, since QRect::center works in whole pixels: 350 wide
        // from 0 gives 174, not 174.5.
        EXPECT_LE((window.frameGeometry().center() - centre).manhattanLength(), 1);
        if (useReturn)
            test::pressReturn(window);
        else
            control<QAbstractButton>(window, "okButton").click();
        EXPECT_FALSE(window.isVisible());
        // Moves the hidden window away, so the second round passes only if showWindow centres it
        // again.
        window.move(10, 10);
    }
}

} // namespace
} // namespace zav
