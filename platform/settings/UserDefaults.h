#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class QFileSystemWatcher;
class QSettings;

namespace zav {

// A small persistent key-value store of the user's settings, kept in one file. Each value
// keeps its exact type (integer, Boolean, text, list, dictionary) across processes: a
// Boolean stored in one run reads back as a Boolean in the next, not as the text "true".
//
// Reads answer what the file holds. The file is read again only once it has changed: after
// a write through any store of this process at once, after a change by another process as
// soon as the event loop hears of it (the file and its folder are watched). Without an
// event loop to hear it in, every read reads the file.
//
// The file holds the user's preferences: its folder is created 0700 (with every missing
// folder above it) and the file 0600, whatever the umask. Folders that already existed
// above the file's own are left as they are.
class UserDefaults {
public:
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The program's store in the user's configuration folder.
    static UserDefaults& standard();

    QString filePath() const;

    // An invalid QVariant when nothing is stored under the key.
    QVariant object(const QString& key) const;
    // The dictionary under the key; nothing when the key holds no value or one of another kind.
    std::optional<QVariantMap> dictionary(const QString& key) const;

    // True when the value reached the file. When it did not, nothing changes: reads go on
    // answering what the file holds.
    bool setObject(const QVariant& value, const QString& key);
    void removeObject(const QString& key);

private:
    void makePrivate() const;
    bool watchForChanges() const;

    std::unique_ptr<QSettings> m_settings;
    // What was read since the file last changed, decoded; valid while m_current holds.
    mutable QHash<QString, QVariant> m_values;
    mutable bool m_current = false;
    mutable quint64 m_seenWrites = 0;
    mutable std::unique_ptr<QFileSystemWatcher> m_watcher;
};

} // namespace zav
