/*
 * Checks a temporary folder that is private to its owner, on the real file system. Each test gets
 * a fresh parent directory and a PrivateTemporaryFolder beneath it, and calls prepare() to create,
 * tighten or sweep that folder. Modes and modification times are set and read directly, so the
 * results do not depend on the class's own view.
 */
#include "platform/core/FileSystemError.h"
#include "platform/core/PrivateTemporaryFolder.h"
#include "tests/support/Thrown.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zav {
namespace {

// Uses lstat, so a symbolic link is reported itself and not its target. The mask drops the file
// type and keeps the permission bits; if the call fails, the zeroed struct yields 0.
mode_t permissions(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    return status.st_mode & 07777;
}

// Creates the file, or empties an existing one, and then sets its time. A failed ASSERT here
// leaves only this helper, not the calling test.
void touch(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

class PrivateTemporaryFolderTest : public testing::Test {
protected:
    // Must stay declared before folder, whose initializer reads parent.path().
    QTemporaryDir parent;
    PrivateTemporaryFolder folder{parent.path()};
    // One fixed time per test, so file ages are exact differences from it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
};

TEST_F(PrivateTemporaryFolderTest, IsOwnerOnlyAndSoAreItsFiles)
{
    folder.prepare(now);
    EXPECT_EQ(permissions(folder.path()), 0700u);
    EXPECT_TRUE(folder.path().startsWith(parent.path()));

    const QString first = folder.createFile(QStringLiteral("voice"), QStringLiteral("m4a"));
    // The same name and extension twice must still give two separate files.
    const QString second = folder.createFile(QStringLiteral("voice"), QStringLiteral("m4a"));
    EXPECT_NE(first, second);
    for (const QString& file : {first, second}) {
        EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(folder.path()).absolutePath());
        EXPECT_TRUE(file.endsWith(QStringLiteral(".m4a")));
        EXPECT_EQ(permissions(file), 0600u);
        EXPECT_EQ(QFileInfo(file).size(), 0);
    }
}

TEST_F(PrivateTemporaryFolderTest, MakesAnOpenedUpFolderPrivateAgain)
{
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    // chmod sets the mode exactly, without the umask, so the folder really is open to everyone
    // before prepare().
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0777), 0);
    folder.prepare(now);
    EXPECT_EQ(permissions(folder.path()), 0700u);
}

TEST_F(PrivateTemporaryFolderTest, RefusesWhatIsNotARealFolder)
{
    const QString elsewhere = parent.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));

    // A link planted under the folder's name, and a plain file there.
    ASSERT_TRUE(QFile::link(elsewhere, folder.path()));
    EXPECT_EQ(test::caseThrownBy<FileSystemError>([&] { folder.prepare(now); }, &FileSystemError::errorCase),
              FileSystemError::Case::createFolder);
    // Had prepare() followed the link, the target would now carry the private mode.
    EXPECT_NE(permissions(elsewhere), 0700u);

    // Removes the link and not its target, which frees the name for a plain file.
    ASSERT_TRUE(QFile::remove(folder.path()));
    touch(folder.path(), now);
    EXPECT_EQ(test::caseThrownBy<FileSystemError>([&] { folder.prepare(now); }, &FileSystemError::errorCase),
              FileSystemError::Case::createFolder);
}

TEST_F(PrivateTemporaryFolderTest, SweepsOnlyStaleFilesAtStart)
{
    folder.prepare(now);
    const QString stale = QDir(folder.path()).filePath(QStringLiteral("old.png"));
    const QString fresh = QDir(folder.path()).filePath(QStringLiteral("new.png"));
    // One file is a minute past the age limit and the other a minute short of it, so the sweep has
    // to tell them apart by modification time.
    touch(stale, now.addSecs(-PrivateTemporaryFolder::staleAfterSeconds - 60));
    touch(fresh, now.addSecs(-PrivateTemporaryFolder::staleAfterSeconds + 60));

    folder.prepare(now);

    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(fresh));
}

} // namespace
} // namespace zav
