/*
 * Checks how the legacy icons are loaded, verified and looked up, using a private copy of the
 * resources that each test may damage. Files pass a digest check and a size check, and a single
 * failure empties the status set or the action set it belongs to, leaving the other one alone. The
 * message icon has a further search through two folders when its set fails. A set keeps its first
 * verdict, so tests prepare the files before they query a new LegacyIconSet. The last test follows
 * the same icons through ClassicTheme::image.
 */
#include "app/theme/ClassicTheme.h"
#include "app/theme/LegacyIconSet.h"
#include "tests/theme/ThemeResourcesFixture.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>

#include <gtest/gtest.h>

namespace zav {
namespace {

using test::ResourcesCopy;

// Takes the names from the table itself, so a row added there is covered without a change here.
QStringList allStatusNames()
{
    QStringList names;
    for (const LegacyIconSet::Row& row : LegacyIconSet::statusTable())
        names << row.iconName;
    return names;
}

TEST(LegacyIconSet, TheShippedFilesMakeACompleteSetOfTheRequiredSizes)
{
    ResourcesCopy resources;
    LegacyIconSet icons(resources.path());
    EXPECT_TRUE(icons.isComplete());
    // The counts are of icons that passed verification: a set holds all its rows or none.
    EXPECT_EQ(icons.statusIcons().size(), 8);
    EXPECT_EQ(icons.actionIcons().size(), 6);
    EXPECT_EQ(icons.image(QStringLiteral("zav-status-away")).size(), QSize(16, 16));
    EXPECT_EQ(icons.image(QStringLiteral("zav-status-free-for-chat")).size(), QSize(15, 16));
    EXPECT_EQ(icons.image(QStringLiteral("zav-action-info")).size(), QSize(16, 16));
    // The program's own copy, in the build tree, is the same.
    EXPECT_TRUE(LegacyIconSet::shared().isComplete());
}

TEST(LegacyIconSet, OneChangedByteEmptiesOnlyItsOwnSet)
{
    ResourcesCopy resources;
    resources.flipByte(resources.iconFile(QStringLiteral("occupied.gif")));
    LegacyIconSet icons(resources.path());
    // Seven of the eight status files are still intact, yet their icons are gone as well.
    EXPECT_TRUE(icons.statusIcons().isEmpty());
    for (const QString& name : allStatusNames())
        EXPECT_TRUE(icons.image(name).isNull()) << qPrintable(name);
    EXPECT_FALSE(icons.isComplete());
    // The action set is judged apart from the status set, so its six icons remain.
    EXPECT_EQ(icons.actionIcons().size(), 6);
    EXPECT_FALSE(icons.image(QStringLiteral("zav-action-history")).isNull());
}

TEST(LegacyIconSet, AnyFailingRowEmptiesTheWholeSet)
{
    struct Case {
        const char* what;
        const char* file;
        // True deletes the file, false changes one byte of it. Both must have the same effect on
        // the set.
        bool removeIt;
        bool statusSetSurvives;
        bool actionSetSurvives;
    };
    const Case cases[] = {
        {"missing status file", "offline.gif", true, false, true},
        {"damaged status file", "freeforchat.gif", false, false, true},
        {"missing action file", "zav_action_url.png", true, true, false},
        {"damaged action file", "zav_action_message.png", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResourcesCopy resources;
        const QString file = resources.iconFile(QString::fromLatin1(c.file));
        if (c.removeIt)
            resources.remove(file);
        else
            resources.flipByte(file);
        // Created after the damage, since a set already judged would not notice it.
        LegacyIconSet icons(resources.path());
        EXPECT_EQ(icons.statusIcons().size(), c.statusSetSurvives ? 8 : 0);
        EXPECT_EQ(icons.actionIcons().size(), c.actionSetSurvives ? 6 : 0);
        // Completeness needs both sets, so each case fails it although one set survives.
        EXPECT_FALSE(icons.isComplete());
    }
}

TEST(LegacyIconSet, ASetIsJudgedOnceAndKeptForTheInstancesLife)
{
    ResourcesCopy resources;
    LegacyIconSet icons(resources.path());
    // This call makes sure that both sets have been judged while the files were intact. Without
    // it, a set loaded on first use would meet the damaged file.
    ASSERT_TRUE(icons.isComplete());
    resources.flipByte(resources.iconFile(QStringLiteral("away.gif")));
    EXPECT_TRUE(icons.isComplete());
    EXPECT_FALSE(icons.image(QStringLiteral("zav-status-away")).isNull());
}

QByteArray gifOfSize(QSize size)
{
    // Written as PNG: any decodable image shows the size check; the digest matches it.
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels; filling them gives the encoded bytes a defined
    // content.
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into the byte array, which must outlive it and is what the
    // function returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString sha256Hex(const QByteArray& bytes)
{
    // Goes through digestHex so that the result has the very form the rows are compared with. A
    // fault in digestHex would affect both sides alike, which is why its output is also checked
    // against fixed strings below.
    return LegacyIconSet::digestHex(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

TEST(LegacyIconSet, TheSizeIsCheckedApartFromTheDigest)
{
    const QByteArray wide = gifOfSize({16, 16});
    const LegacyIconSet::Row freeForChat{"zav-status-free-for-chat", "freeforchat.gif", sha256Hex(wide), {15, 16}};
    // The digest is right for these bytes; the row is refused because the image is 16 wide and the
    // row asks for 15.
    EXPECT_EQ(LegacyIconSet::verifiedImage(wide, freeForChat), std::nullopt);

    const QByteArray narrow = gifOfSize({15, 16});
    const LegacyIconSet::Row matching{"zav-status-free-for-chat", "freeforchat.gif", sha256Hex(narrow), {15, 16}};
    // The counterpart that must succeed. It shows that the image decodes and that a correct row is
    // accepted, so the refusals around it have the cause they claim.
    ASSERT_TRUE(LegacyIconSet::verifiedImage(narrow, matching).has_value());

    // Bytes that are no image fail even when the digest matches; the comparison is exact.
    const QByteArray text("not an image");
    EXPECT_EQ(LegacyIconSet::verifiedImage(text, {"x", "x", sha256Hex(text), {16, 16}}), std::nullopt);
    // Same bytes and size as the accepted row, with the digest in upper case: digests in a row
    // have to be written in lower case.
    EXPECT_EQ(LegacyIconSet::verifiedImage(narrow, {"x", "x", sha256Hex(narrow).toUpper(), {15, 16}}), std::nullopt);
}

TEST(LegacyIconSet, DigestHexIsTwoLowerCaseDigitsPerByte)
{
    EXPECT_EQ(LegacyIconSet::digestHex(QByteArray()), QString());
    // The bytes 00 and 10 show that zeros are kept, both leading and trailing: byte 00 gives two
    // digits, not one.
    EXPECT_EQ(LegacyIconSet::digestHex(QByteArray::fromHex("00ff10ab")), QStringLiteral("00ff10ab"));
    // The SHA-256 of "abc" is a published test value, independent of the code under test.
    EXPECT_EQ(sha256Hex("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(LegacyIconSet, NamesOutsideTheTablesFindNothing)
{
    ResourcesCopy resources;
    LegacyIconSet icons(resources.path());
    // The first two names have the right prefix but no row. The third is a valid ordinary name,
    // which this class does not serve: the prefix is not added for the caller.
    EXPECT_TRUE(icons.image(QStringLiteral("zav-status-busy")).isNull());
    EXPECT_TRUE(icons.image(QStringLiteral("zav-action-call")).isNull());
    EXPECT_TRUE(icons.image(QStringLiteral("status-online")).isNull());
}

TEST(LegacyIconSet, WithoutAResourcesFolderNothingLoads)
{
    LegacyIconSet icons(std::nullopt);
    EXPECT_FALSE(icons.isComplete());
    // The message icon is the one with a fallback search, and without a folder that search has
    // nowhere to look.
    EXPECT_TRUE(icons.image(QStringLiteral("zav-action-message")).isNull());
}

// The stand-alone message icon: first the icon folder, then the resources folder; in each,
// "zav_action_message.png", else "message.png"; only the first readable one of a folder counts.
TEST(LegacyIconSet, TheStandAloneMessageIconFollowsTheFolderOrder)
{
    // Damaged means present and readable but with one byte changed, so it is found by the search
    // and then fails verification.
    enum class File { absent, intact, damaged };
    struct Case {
        const char* what;
        File iconFolderActionName;
        File iconFolderMessageName;
        File resourcesFolderActionName;
        File resourcesFolderMessageName;
        bool found;
    };
    // In the fourth case the damaged zav_action_message.png ends the search of the icon folder
    // without a result; the resources folder has no file of that name, so its intact message.png
    // is found. In the sixth, the damaged first name ends the search of the last folder, and the
    // intact file beside it is not tried.
    const Case cases[] = {
        {"intact in the icon folder", File::intact, File::absent, File::absent, File::absent, true},
        {"message.png in the icon folder", File::absent, File::intact, File::absent, File::absent, true},
        {"damaged first name hides an intact message.png", File::damaged, File::intact, File::absent, File::absent, false},
        {"then the resources folder", File::damaged, File::intact, File::absent, File::intact, true},
        {"resources folder, first name", File::absent, File::absent, File::intact, File::damaged, true},
        {"resources folder, damaged first name", File::absent, File::absent, File::damaged, File::intact, false},
        {"nothing anywhere", File::absent, File::absent, File::absent, File::absent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResourcesCopy resources;
        // Saved under a name the search does not look for, so this copy cannot be found by
        // accident.
        const QString original = resources.path() + QStringLiteral("/shipped-message.png");
        resources.copy(resources.iconFile(QStringLiteral("zav_action_message.png")), original);
        // The action set fails, so the message icon has to come from the search.
        resources.remove(resources.iconFile(QStringLiteral("zav_action_files.png")));
        // Clears the place for the case's own file. With zav_action_files.png gone too, the set
        // still fails when a case puts an intact message file back.
        resources.remove(resources.iconFile(QStringLiteral("zav_action_message.png")));
        const auto place = [&](File file, const QString& path) {
            if (file == File::absent)
                return;
            // Starts from the saved intact copy, so a damaged file differs from a good one by its
            // changed byte alone.
            resources.copy(original, path);
            if (file == File::damaged)
                resources.flipByte(path);
        };
        place(c.iconFolderActionName, resources.iconFile(QStringLiteral("zav_action_message.png")));
        place(c.iconFolderMessageName, resources.iconFile(QStringLiteral("message.png")));
        place(c.resourcesFolderActionName, resources.path() + QStringLiteral("/zav_action_message.png"));
        place(c.resourcesFolderMessageName, resources.path() + QStringLiteral("/message.png"));

        LegacyIconSet icons(resources.path());
        EXPECT_TRUE(icons.actionIcons().isEmpty());
        const QPixmap message = icons.image(QStringLiteral("zav-action-message"));
        EXPECT_EQ(!message.isNull(), c.found);
        if (c.found) {
            EXPECT_EQ(message.size(), QSize(16, 16));
        }
        // Only the message icon has a stand-alone fallback.
        EXPECT_TRUE(icons.image(QStringLiteral("zav-action-history")).isNull());
    }
}

TEST(ClassicThemeImage, LegacyNamesComeFromTheIconSetAndOtherNamesFromTheImagesFolder)
{
    ResourcesCopy resources;
    test::UsingResources using_(resources.path());
    EXPECT_EQ(ClassicTheme::image(QStringLiteral("zav-status-online")).size(), QSize(16, 16));
    EXPECT_FALSE(ClassicTheme::image(QStringLiteral("zav-action-files")).isNull());
    for (const char* name : {"status-online", "status-away", "status-not-available", "status-occupied",
                             "status-do-not-disturb", "status-free-for-chat", "status-invisible",
                             "status-offline", "badge-birthday", "badge-mobile"})
        EXPECT_FALSE(ClassicTheme::image(QString::fromLatin1(name)).isNull()) << name;
    // An unknown name gives a null pixmap, which callers can test for.
    EXPECT_TRUE(ClassicTheme::image(QStringLiteral("status-elsewhere")).isNull());
    // A name never reaches outside the images folder.
    EXPECT_TRUE(ClassicTheme::image(QStringLiteral("../images/status-online")).isNull());
    EXPECT_TRUE(ClassicTheme::image(QString()).isNull());
}

} // namespace
} // namespace zav
