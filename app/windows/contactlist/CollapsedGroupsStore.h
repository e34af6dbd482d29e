#pragma once

#include <QSet>
#include <QString>

namespace zav {

class UserDefaults;

// The collapsed groups of each account, remembered by name in the user-defaults store as a
// sorted array of strings under "net.zav2.macos.collapsed-groups." + the UIN.
class CollapsedGroupsStore {
public:
    explicit CollapsedGroupsStore(UserDefaults& defaults);

    static QString key(quint64 uin);

    // A missing key, or a value that is not an array of strings, reads as no collapsed group.
    QSet<QString> load(quint64 uin) const;
    // Writes the names sorted by code point, each once; an empty set is written as an empty
    // array, never removed.
    void save(const QSet<QString>& names, quint64 uin);

private:
    UserDefaults& m_defaults;
};

} // namespace zav
