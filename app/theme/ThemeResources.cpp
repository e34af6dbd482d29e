/*
 * Locates the resources folder and serves images from it by name. Callers start at current(),
 * which prefers the pointer set by a ScopedOverride and otherwise creates the program's own
 * resources on first use. Each instance keeps its own image cache and legacy icon set, so an
 * override shares no loaded images with the program's resources.
 */
#include "app/theme/ThemeResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace zav {

namespace {

ThemeResources*& overrideSlot()
{
    static ThemeResources* resources = nullptr;
    return resources;
}

} // namespace

// The folder is copied into the first member and then moved into the second. Members are
// initialised in the order of their declaration, so m_resourcesFolder must stay declared before
// m_legacyIcons.
ThemeResources::ThemeResources(std::optional<QString> resourcesFolder)
    : m_resourcesFolder(resourcesFolder)
    , m_legacyIcons(std::move(resourcesFolder))
{
}

std::optional<QString> ThemeResources::defaultResourcesFolder()
{
    // applicationDirPath() needs an application object; without one, only the build tree is
    // considered.
    if (QCoreApplication::instance()) {
        const QString installed =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/murvale"));
        if (QFileInfo(installed).isDir())
            return QDir::cleanPath(installed);
    }
    const QString buildTree = QStringLiteral(ZAV_BUILD_TREE_RESOURCES);
    if (QFileInfo(buildTree).isDir())
        return buildTree;
    return std::nullopt;
}

ThemeResources& ThemeResources::current()
{
    if (ThemeResources* pinned = overrideSlot())
        return *pinned;
    // The folder is chosen once, so the first call should come after the application object
    // exists. The object is never deleted, which keeps its pixmaps from being destroyed after the
    // application at exit.
    static ThemeResources* programResources = new ThemeResources(defaultResourcesFolder());
    return *programResources;
}

QPixmap ThemeResources::image(const QString& name)
{
    if (const auto cached = m_images.constFind(name); cached != m_images.constEnd())
        return *cached;
    QPixmap pixmap;
    // A name is never a path: anything that could leave the images folder finds nothing.
    const bool plainName = !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\')
        && !name.startsWith(u'.');
    if (m_resourcesFolder && plainName) {
        QImage image;
        if (image.load(QDir(*m_resourcesFolder).filePath(QStringLiteral("images/") + name + QStringLiteral(".png"))))
            pixmap = QPixmap::fromImage(image);
    }
    // Failures are cached as null pixmaps too, so a file added later is not found by this
    // instance.
    m_images.insert(name, pixmap);
    return pixmap;
}

ThemeResources::ScopedOverride::ScopedOverride(ThemeResources& resources)
    : m_previous(overrideSlot())
{
    // Only the address is kept, so resources must outlive this object.
    overrideSlot() = &resources;
}

ThemeResources::ScopedOverride::~ScopedOverride()
{
    overrideSlot() = m_previous;
}

} // namespace zav
