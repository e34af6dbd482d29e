/*
 * Checks the tray item's words, its choice of icon and the count drawn over that icon. Presence
 * icons are replaced by plain coloured squares, so the colour of a single pixel tells which source
 * an image came from or whether something was painted on it. The word and count tests apply
 * successive states to one item and read it back, while the icon test calls statusImage directly
 * and sets the application's icon for the whole process.
 */
#include "app/shell/StatusItem.h"

#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

namespace zav {
namespace {

QImage filled(QColor color, int side = 16)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

struct LabelCase {
    PresenceStatus presence;
    qint64 unreadCount;
    QString toolTip;
    QString title;
    StatusItem::ImagePosition position;
};

TEST(StatusItem, ShowsThePresenceAndTheCountAsTheSystemWords)
{
    // One item goes through these rows in order, so values left from the row before would show:
    // after "12" and "1", the fourth row needs an empty title again. A count of -4 reads like
    // zero, with no number and the image alone, and 100000 is written in full, without shortening
    // or separators.
    const LabelCase cases[] = {
        {PresenceStatus::online, 0, "Murvale — Online", "", StatusItem::ImagePosition::imageOnly},
        {PresenceStatus::away, 12, "Murvale — Away, 12 unread", "12", StatusItem::ImagePosition::imageLeading},
        {PresenceStatus::notAvailable, 1, "Murvale — N/A, 1 unread", "1", StatusItem::ImagePosition::imageLeading},
        {PresenceStatus::doNotDisturb, 0, "Murvale — Do Not Disturb", "", StatusItem::ImagePosition::imageOnly},
        {PresenceStatus::freeForChat, -4, "Murvale — Free for Chat", "", StatusItem::ImagePosition::imageOnly},
        {PresenceStatus::offline, 100000, "Murvale — Offline, 100000 unread", "100000",
         StatusItem::ImagePosition::imageLeading},
    };
    // The item receives the menu's address, so the menu is declared first and destroyed last.
    QMenu menu;
    StatusItem item([](PresenceStatus, bool) { return filled(Qt::green); }, &menu);
    for (const LabelCase& c : cases) {
        item.apply({c.presence, c.unreadCount, MacVisualSkin::murvale});
        SCOPED_TRACE(c.toolTip.toStdString());
        EXPECT_EQ(item.toolTip(), c.toolTip);
        EXPECT_EQ(item.trayIcon().toolTip(), c.toolTip);
        EXPECT_EQ(item.title(), c.title);
        EXPECT_EQ(item.imagePosition(), c.position);
    }
}

TEST(StatusItem, PicksTheLegacyIconThenTheStandardOneThenTheApplicationIcon)
{
    struct Case {
        const char* name;
        bool legacyAvailable;
        bool standardAvailable;
        bool applicationIcon;
        MacVisualSkin skin;
        QColor expected; // invalid: no image at all
    };
    // Red stands for the legacy icon, blue for the standard one and yellow for the application's.
    // In the third row the legacy request yields a null image, so blue can come only from a
    // further request with legacy false; in the fourth both are null and yellow is left.
    const Case cases[] = {
        {"legacy skin, legacy icon", true, true, true, MacVisualSkin::oldStyleLegacy, Qt::red},
        {"standard skin ignores the legacy icon", true, true, true, MacVisualSkin::murvale, Qt::blue},
        {"legacy icon missing", false, true, true, MacVisualSkin::oldStyleLegacy, Qt::blue},
        {"no presence icon", false, false, true, MacVisualSkin::oldStyleLegacy, Qt::yellow},
        {"nothing at all", false, false, false, MacVisualSkin::murvale, QColor()},
    };
    // The window icon belongs to the whole application, so it is saved here and put back after the
    // loop to keep later tests unaffected.
    const QIcon previousIcon = QApplication::windowIcon();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::setWindowIcon(c.applicationIcon ? QIcon(QPixmap::fromImage(filled(Qt::yellow, 64))) : QIcon());
        const PresenceImageSource source = [&](PresenceStatus, bool legacy) {
            // The sources are 20 pixels wide and the application icon 64, neither of them 16, so
            // the size check below also shows that the chosen image is scaled.
            if (legacy)
                return c.legacyAvailable ? filled(Qt::red, 20) : QImage();
            return c.standardAvailable ? filled(Qt::blue, 20) : QImage();
        };
        const QImage image = statusImage(source, PresenceStatus::away, c.skin);
        if (!c.expected.isValid()) {
            EXPECT_TRUE(image.isNull());
            continue;
        }
        ASSERT_EQ(image.size(), QSize(16, 16));
        EXPECT_EQ(image.pixelColor(8, 8), c.expected);
    }
    QApplication::setWindowIcon(previousIcon);
}

TEST(StatusItem, DrawsTheUnreadCountIntoTheTrayIcon)
{
    QMenu menu;
    StatusItem item([](PresenceStatus, bool) { return filled(Qt::green); }, &menu);

    item.apply({PresenceStatus::online, 0, MacVisualSkin::murvale});
    const QImage plain = item.trayImage();
    // Sampled without a count first: this same spot is green now, so a different colour later
    // comes from the count. The offsets run from the right and bottom edges and thus follow the
    // image's size.
    EXPECT_EQ(plain.pixelColor(plain.width() - 4, plain.height() - 8), QColor(Qt::green));

    item.apply({PresenceStatus::online, 7, MacVisualSkin::murvale});
    const QImage counted = item.trayImage();
    // The count sits in the lower right corner, over the icon; the upper left stays the icon.
    EXPECT_EQ(counted.pixelColor(2, 2), QColor(Qt::green));
    // Any colour but the icon's passes, which leaves the badge's own colours free to change.
    EXPECT_NE(counted.pixelColor(counted.width() - 4, counted.height() - 8), QColor(Qt::green));
    EXPECT_FALSE(item.trayIcon().icon().isNull());
}

} // namespace
} // namespace zav
