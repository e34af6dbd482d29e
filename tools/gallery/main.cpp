/*
 * Renders the gallery's registered pages to PNG files, each in a light and a dark version. The
 * arguments are read first, then the add functions fill the gallery, and the loop renders and
 * saves the pages that match the name prefix. A failed save is counted and the run goes on, so the
 * exit code reflects the whole run.
 */
#include "platform/graphics/Appearance.h"
#include "tools/gallery/Gallery.h"

#include <QApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace {

// Returns 2, which keeps a bad call apart from the 1 that main() returns for unwritten pictures.
int usage()
{
    std::fputs("usage: zav_gallery <output folder> [--scale N] [--only <name prefix>]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Always the offscreen platform: the pictures must not depend on a desktop.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return usage();
    const QString outputFolder = arguments.takeFirst();
    int scale = 1;
    QString only;
    while (!arguments.isEmpty()) {
        const QString option = arguments.takeFirst();
        // Both options need a value, so a trailing one ends here before takeFirst() could run on
        // an empty list.
        if (arguments.isEmpty())
            return usage();
        if (option == u"--scale")
            scale = std::max(1, arguments.takeFirst().toInt());
        else if (option == u"--only")
            only = arguments.takeFirst();
        else
            return usage();
    }
    if (!QDir().mkpath(outputFolder))
        return usage();

    zav::gallery::Gallery gallery;
    zav::gallery::addThemePages(gallery);
    zav::gallery::addShellPages(gallery);
    zav::gallery::addContactListPages(gallery);
    zav::gallery::addConversationPages(gallery);
    zav::gallery::addVoicePages(gallery);
    zav::gallery::addPreferencesPages(gallery);
    zav::gallery::addAccountWindowPages(gallery);
    zav::gallery::addDialogPages(gallery);

    int failures = 0;
    for (const zav::gallery::Page& page : gallery.pages()) {
        // Without --only the prefix is empty and matches every name. A prefix of "voice-player"
        // also selects "voice-player-playing".
        if (!page.name.startsWith(only))
            continue;
        for (const auto& [appearance, suffix] :
             {std::pair{zav::Appearance::light, "light"}, std::pair{zav::Appearance::dark, "dark"}}) {
            // Set before render(), because the page builds its windows inside that call.
            zav::setAppearanceOverride(appearance);
            QImage image = page.render();
            // Fast transformation repeats pixels instead of blending them, so edges stay sharp: at
            // scale 2, each pixel becomes a 2 by 2 block.
            if (scale > 1)
                image = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            const QString path = QDir(outputFolder).filePath(page.name + QStringLiteral("-") + QLatin1String(suffix) + QStringLiteral(".png"));
            if (!image.save(path)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(path));
                ++failures;
            }
        }
    }
    zav::setAppearanceOverride(std::nullopt);
    return failures == 0 ? 0 : 1;
}
