/*
 * Reads icon files from disk, compares each with the digest and pixel size in its table row, and
 * hands the accepted ones out by name. The status set, the action set and the stand-alone message
 * icon are each loaded on first request under their own once flag, and the result, even an empty
 * one, stays for the life of the instance. image and isComplete go through the same getters, so
 * either may trigger the reading. A set is all or nothing, while the message icon has a more
 * lenient search of its own.
 */
#include "app/theme/LegacyIconSet.h"

#include "app/theme/ThemeResources.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>

namespace zav {

namespace {

const QString statusPrefix = QStringLiteral("zav-status-");
const QString actionPrefix = QStringLiteral("zav-action-");
const QString messageIconName = QStringLiteral("zav-action-message");

// An empty file gives an empty array, while a file that cannot be opened or read gives nullopt.
// The error check after readAll is needed because readAll itself does not report a failure and may
// return only part of the file.
std::optional<QByteArray> readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

// Icon names must be unique within a table: they become hash keys, and isComplete compares the
// number of keys with the number of rows. Sizes are compared exactly, so the one icon 15 pixels
// wide needs its own value.
const std::vector<LegacyIconSet::Row>& LegacyIconSet::statusTable()
{
    static const std::vector<Row> table{
        {"zav-status-online", "online.gif", "6d11233a7983e81da3ea46a89e9d0ebcf676210684b5998c49ec764b8a76c982", {16, 16}},
        {"zav-status-away", "away.gif", "a0e85d3b5e559e749689e36e0fa81ea4650ab8ab5e576bd9abd1387c57b5f882", {16, 16}},
        {"zav-status-not-available", "na.gif", "e0ed83c3cabfce4ac27bd34863e9a580a8f79969fcc2a611cec61e163c37f335", {16, 16}},
        {"zav-status-occupied", "occupied.gif", "29fbf4f3122d39cc6d2f94610f0d6580e45bbcd0e0a950afad0e4e3369418356", {16, 16}},
        {"zav-status-do-not-disturb", "disturb.gif", "0576ede25cb69938a9b6f05c4d354dcb0c1c2f9c7546452f7eb39954c9032be2", {16, 16}},
        {"zav-status-free-for-chat", "freeforchat.gif", "a82b80241a9357e3c0488e8c6e777a933b9f5043889f9a954f53e1101ab61d7a", {15, 16}},
        {"zav-status-invisible", "privacy.gif", "860dda669ec3a68659218d276e8d84539de442223e8ec9d8b7b1d9bc97154c25", {16, 16}},
        {"zav-status-offline", "offline.gif", "bec324b57bfff3cfef644fed5e70cd67a3143ba9126f9a6df214aa120728a1c7", {16, 16}},
    };
    return table;
}

// The message row has to stay first, because loadMessageIcon takes its file name, digest and size
// from front().
const std::vector<LegacyIconSet::Row>& LegacyIconSet::actionTable()
{
    static const std::vector<Row> table{
        {"zav-action-message", "zav_action_message.png", "017f968c7fb129aad0f68f09a91727b1f81a92f6adbeb4c98c9cbc031538628a", {16, 16}},
        {"zav-action-files", "zav_action_files.png", "cc6ff69b79f64fd6c299404ab7d4b86c2aa17628bfc7b465dad2e4a8a10755f8", {16, 16}},
        {"zav-action-url", "zav_action_url.png", "25328a6c1bca8f219ddecc400286f134fd0b5ebf289a390ea0fda113c4379d04", {16, 16}},
        {"zav-action-contacts", "zav_action_contacts.png", "8027ba1cef000cd2690ca3cb460cb48150fd94ec16ff262484b507a6ff79bd5a", {16, 16}},
        {"zav-action-history", "zav_action_history.png", "1d7b725b55131b23a29e490ef75d44b8274e7431313ae6866ac662ad5f95be7f", {16, 16}},
        {"zav-action-info", "zav_action_info.png", "c147da359475154fcfcd7e2fc921a58d2d8fb19b7d63299ce39c57532fa9b262", {16, 16}},
    };
    return table;
}

// toHex writes lower-case digits and the comparison in verifiedImage is case-sensitive, so an
// upper-case digest in a table would never match.
QString LegacyIconSet::digestHex(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex());
}

LegacyIconSet::LegacyIconSet(std::optional<QString> resourcesFolder)
    : m_resourcesFolder(std::move(resourcesFolder))
{
}

// The current resources are looked up on each call, so during a ThemeResources::ScopedOverride
// this gives the icons of the override. A reference kept from before goes on naming the earlier
// set.
LegacyIconSet& LegacyIconSet::shared()
{
    return ThemeResources::current().legacyIcons();
}

std::optional<QPixmap> LegacyIconSet::verifiedImage(const QByteArray& bytes, const Row& row)
{
    // The digest comes first, so bytes that differ from the expected file never reach the image
    // decoder.
    const QString digest = digestHex(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    if (digest != row.expectedDigest)
        return std::nullopt;
    // A file with the right digest can still fail here, for instance when Qt's GIF plugin is not
    // available to decode it.
    QImage image;
    if (!image.loadFromData(bytes) || image.size() != row.pixelSize)
        return std::nullopt;
    // One pixel per point: the pixmap's size is the icon's size in the layout.
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(1.0);
    return pixmap;
}

// One bad row discards the icons decoded before it and ends the reading: if the third of eight
// files is damaged, the first two are dropped, the other five are not opened, and the result is
// empty.
QHash<QString, QPixmap> LegacyIconSet::loadSet(const std::vector<Row>& table) const
{
    if (!m_resourcesFolder)
        return {};
    const QDir folder(QDir(*m_resourcesFolder).filePath(folderName));
    QHash<QString, QPixmap> icons;
    for (const Row& row : table) {
        const std::optional<QByteArray> bytes = readWholeFile(folder.filePath(row.fileName));
        if (!bytes)
            return {};
        std::optional<QPixmap> image = verifiedImage(*bytes, row);
        if (!image)
            return {};
        icons.insert(row.iconName, *image);
    }
    return icons;
}

QPixmap LegacyIconSet::loadMessageIcon() const
{
    if (!m_resourcesFolder)
        return {};
    const Row& messageRow = actionTable().front();
    const QDir resources(*m_resourcesFolder);
    // The search runs through up to four paths: both file names in the icon folder, then both in
    // the resources folder itself. Whatever its name, the file has to match the digest and size of
    // the message row.
    const QStringList folders{resources.filePath(folderName), resources.path()};
    const QStringList fileNames{messageRow.fileName, QStringLiteral("message.png")};
    for (const QString& folder : folders) {
        // Only the first readable name of a folder is examined there.
        std::optional<QByteArray> bytes;
        for (const QString& fileName : fileNames) {
            bytes = readWholeFile(QDir(folder).filePath(fileName));
            if (bytes)
                break;
        }
        if (!bytes)
            continue;
        // A file that was read but is rejected ends the search in its folder. A damaged
        // zav_action_message.png thus hides a good message.png beside it, and the resources folder
        // is tried next.
        if (std::optional<QPixmap> image = verifiedImage(*bytes, messageRow))
            return *image;
    }
    return {};
}

const QHash<QString, QPixmap>& LegacyIconSet::statusIcons()
{
    // An empty result also counts as done, so files that appear later are not noticed by this
    // instance. Only an exception from loadSet would leave the flag unset and let the next call
    // try again.
    std::call_once(m_statusOnce, [this] { m_statusIcons = loadSet(statusTable()); });
    return m_statusIcons;
}

const QHash<QString, QPixmap>& LegacyIconSet::actionIcons()
{
    std::call_once(m_actionOnce, [this] { m_actionIcons = loadSet(actionTable()); });
    return m_actionIcons;
}

const QPixmap& LegacyIconSet::messageIcon()
{
    std::call_once(m_messageOnce, [this] { m_messageIcon = loadMessageIcon(); });
    return m_messageIcon;
}

bool LegacyIconSet::isComplete()
{
    // A failed set has size 0, against 8 rows for status or 6 for actions. When the status set
    // fails, the action set is not loaded by this call.
    return statusIcons().size() == qsizetype(statusTable().size())
        && actionIcons().size() == qsizetype(actionTable().size());
}

QPixmap LegacyIconSet::image(const QString& name)
{
    if (name.startsWith(actionPrefix)) {
        const QHash<QString, QPixmap>& actions = actionIcons();
        if (const auto found = actions.constFind(name); found != actions.constEnd())
            return *found;
        // Reached when the action set is empty or has no such name. Only the message icon gets a
        // second chance, so one damaged action file removes the other action icons but may leave
        // this one.
        return name == messageIconName ? messageIcon() : QPixmap();
    }
    // value() gives a null pixmap for a name that is not in the set.
    if (name.startsWith(statusPrefix))
        return statusIcons().value(name);
    return {};
}

} // namespace zav
