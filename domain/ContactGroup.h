#pragma once

#include "domain/TextEquality.h"

#include <QString>

namespace zav {

// Groups are listed by ascending sortOrder, then by name.
struct ContactGroup {
    QString id;
    QString name;
    qint64 sortOrder = 0;

    friend bool operator==(const ContactGroup& a, const ContactGroup& b)
    {
        return text::same(a.id, b.id) && text::same(a.name, b.name) && a.sortOrder == b.sortOrder;
    }
};

} // namespace zav
