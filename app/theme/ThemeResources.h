#pragma once

#include "app/theme/LegacyIconSet.h"

#include <QHash>
#include <QPixmap>
#include <QString>

#include <optional>

namespace zav {

// Where the classic look finds its image files: the program's resources folder (the
// installed data folder, or the build tree's when run from there), with the legacy icon set
// inside it and the ordinary images in its "images" folder. Main thread only.
class ThemeResources {
public:
    explicit ThemeResources(std::optional<QString> resourcesFolder);
    ThemeResources(const ThemeResources&) = delete;
    ThemeResources& operator=(const ThemeResources&) = delete;

    // "<program folder>/../share/murvale" when installed, else the build tree's copy.
    static std::optional<QString> defaultResourcesFolder();

    // The resources in use: the innermost ScopedOverride, else the program's own.
    static ThemeResources& current();

    const std::optional<QString>& resourcesFolder() const { return m_resourcesFolder; }
    LegacyIconSet& legacyIcons() { return m_legacyIcons; }

    // "<resources>/images/<name>.png", read once; null when missing or not an image.
    QPixmap image(const QString& name);

    // Makes other resources current for as long as it lives (screenshots of the fallbacks,
    // tests with damaged or missing files). Overrides nest; each must end before its outer one.
    class ScopedOverride {
    public:
        explicit ScopedOverride(ThemeResources& resources);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride&) = delete;
        ScopedOverride& operator=(const ScopedOverride&) = delete;

    private:
        ThemeResources* m_previous;
    };

private:
    std::optional<QString> m_resourcesFolder;
    LegacyIconSet m_legacyIcons;
    QHash<QString, QPixmap> m_images;
};

} // namespace zav
