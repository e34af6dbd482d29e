#pragma once

#include "domain/TextEquality.h"

#include <QString>

namespace zav {

// A contact passed on inside a message.
struct SharedContactCard {
    quint64 uin = 0;
    QString displayName;

    friend bool operator==(const SharedContactCard& a, const SharedContactCard& b)
    {
        return a.uin == b.uin && text::same(a.displayName, b.displayName);
    }
};

} // namespace zav
