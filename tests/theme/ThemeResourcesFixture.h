#pragma once

#include "app/theme/ThemeResources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zav::test {

// A private copy of the program's resources folder that a test may damage, and a way to
// draw with it (or with no resources at all) in place of the program's own.
class ResourcesCopy {
public:
    ResourcesCopy()
    {
        const std::optional<QString> source = ThemeResources::defaultResourcesFolder();
        EXPECT_TRUE(source.has_value()) << "the build tree has no resources folder";
        if (source)
            copyFolder(QDir(*source), QDir(m_folder.path()));
    }

    QString path() const { return m_folder.path(); }
    QString iconFolder() const { return QDir(path()).filePath(LegacyIconSet::folderName); }
    QString iconFile(const QString& name) const { return QDir(iconFolder()).filePath(name); }

    void flipByte(const QString& file, qsizetype index = 20) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        ASSERT_LT(index, bytes.size());
        bytes[index] = char(bytes[index] ^ 0x01);
        f.seek(0);
        f.write(bytes);
    }

    void remove(const QString& file) const { ASSERT_TRUE(QFile::remove(file)); }

    void copy(const QString& from, const QString& to) const
    {
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(from, to));
    }

private:
    static void copyFolder(const QDir& from, const QDir& to)
    {
        to.mkpath(QStringLiteral("."));
        for (const QString& name : from.entryList(QDir::Files))
            QFile::copy(from.filePath(name), to.filePath(name));
        for (const QString& name : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            copyFolder(QDir(from.filePath(name)), QDir(to.filePath(name)));
    }

    QTemporaryDir m_folder;
};

// Makes the given resources (or none) the ones the classic views draw with.
class UsingResources {
public:
    explicit UsingResources(std::optional<QString> folder)
        : m_resources(std::make_unique<ThemeResources>(std::move(folder)))
        , m_override(*m_resources)
    {
    }

private:
    std::unique_ptr<ThemeResources> m_resources;
    ThemeResources::ScopedOverride m_override;
};

} // namespace zav::test
