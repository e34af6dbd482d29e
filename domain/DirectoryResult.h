#pragma once

#include "domain/PresenceStatus.h"
#include "domain/TextEquality.h"

#include <QString>

#include <optional>

namespace zav {

// One hit of a directory search; identified by UIN. Texts are empty when not given.
struct DirectoryResult {
    quint64 uin = 0;
    QString nickname;
    QString firstName;
    QString lastName;
    QString publicEmail;
    std::optional<PresenceStatus> presence; // absent when the user hides it
    bool presenceVisible = false;

    friend bool operator==(const DirectoryResult& a, const DirectoryResult& b)
    {
        return a.uin == b.uin && text::same(a.nickname, b.nickname) && text::same(a.firstName, b.firstName) &&
               text::same(a.lastName, b.lastName) && text::same(a.publicEmail, b.publicEmail) &&
               a.presence == b.presence && a.presenceVisible == b.presenceVisible;
    }
};

} // namespace zav
