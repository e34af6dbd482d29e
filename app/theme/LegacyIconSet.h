#pragma once

#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace zav {

// The icons of the legacy skin: small files shipped in the resources folder under
// "LegacyStatusIcons". A set is used only when every one of its files is exactly the shipped
// file (SHA-256) with the expected pixel size: all or nothing, judged once per instance.
class LegacyIconSet {
public:
    struct Row {
        QString iconName;       // "zav-status-online"
        QString fileName;       // "online.gif"
        QString expectedDigest; // SHA-256 of the shipped file, lower-case hexadecimal
        QSize pixelSize;
    };

    static const std::vector<Row>& statusTable();
    static const std::vector<Row>& actionTable();
    static inline const QString folderName = QStringLiteral("LegacyStatusIcons");

    // Each byte as two lower-case hexadecimal digits, no separator.
    static QString digestHex(const QByteArray& digest);

    // Reads from resourcesFolder/LegacyStatusIcons; without a resources folder both sets
    // are empty.
    explicit LegacyIconSet(std::optional<QString> resourcesFolder);

    // The process-wide set, from the program's resources folder.
    static LegacyIconSet& shared();

    // Every row of its table, or empty when any row failed.
    const QHash<QString, QPixmap>& statusIcons();
    const QHash<QString, QPixmap>& actionIcons();
    // The stand-alone message icon, used only when the action set lacks it. Null when none.
    const QPixmap& messageIcon();

    // Both sets loaded in full: the legacy skin can be offered.
    bool isComplete();

    // "zav-action-…" from the action set (the message icon falls back to the stand-alone
    // one) and "zav-status-…" from the status set; null for anything else.
    QPixmap image(const QString& name);

    // The image of one file when its digest and its pixel size are those of row; else nothing.
    static std::optional<QPixmap> verifiedImage(const QByteArray& bytes, const Row& row);

private:
    QHash<QString, QPixmap> loadSet(const std::vector<Row>& table) const;
    QPixmap loadMessageIcon() const;

    std::optional<QString> m_resourcesFolder;
    std::once_flag m_statusOnce;
    std::once_flag m_actionOnce;
    std::once_flag m_messageOnce;
    QHash<QString, QPixmap> m_statusIcons;
    QHash<QString, QPixmap> m_actionIcons;
    QPixmap m_messageIcon;
};

} // namespace zav
