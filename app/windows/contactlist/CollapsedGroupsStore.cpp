/*
 * Saves and restores each account's set of collapsed group names through the user defaults it was
 * given. Both directions build the same per-UIN key, so accounts don't share an entry. The store
 * keeps a reference only, so the defaults object must outlive it.
 */
#include "app/windows/contactlist/CollapsedGroupsStore.h"

#include "platform/core/UnicodeText.h"
#include "platform/settings/UserDefaults.h"

#include <algorithm>

namespace zav {

CollapsedGroupsStore::CollapsedGroupsStore(UserDefaults& defaults)
    : m_defaults(defaults)
{
}

QString CollapsedGroupsStore::key(quint64 uin)
{
    return QStringLiteral("net.zav2.macos.collapsed-groups.") + QString::number(uin);
}

QSet<QString> CollapsedGroupsStore::load(quint64 uin) const
{
    const QVariant stored = m_defaults.object(key(uin));
    if (stored.typeId() == QMetaType::QStringList) {
        const QStringList names = stored.toStringList();
        return QSet<QString>(names.begin(), names.end());
    }
    if (stored.typeId() != QMetaType::QVariantList)
        return {};
    QSet<QString> names;
    for (const QVariant& item : stored.toList()) {
        // One item that isn't a string discards the whole list, not just that item.
        if (item.typeId() != QMetaType::QString)
            return {};
        names.insert(item.toString());
    }
    return names;
}

void CollapsedGroupsStore::save(const QSet<QString>& names, quint64 uin)
{
    // QSet has no stable order, so sorting makes equal sets write equal arrays.
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return unicode::compareByScalars(a, b) < 0; });
    m_defaults.setObject(sorted, key(uin));
}

} // namespace zav
