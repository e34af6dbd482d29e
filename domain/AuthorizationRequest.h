#pragma once

#include "domain/TextEquality.h"

#include <QString>

namespace zav {

// A pending request from someone who wants to add the user; identified by id.
struct AuthorizationRequest {
    QString id;
    quint64 requesterUIN = 0;
    QString requesterDisplayName;
    QString message;

    friend bool operator==(const AuthorizationRequest& a, const AuthorizationRequest& b)
    {
        return text::same(a.id, b.id) && a.requesterUIN == b.requesterUIN &&
               text::same(a.requesterDisplayName, b.requesterDisplayName) && text::same(a.message, b.message);
    }
};

} // namespace zav
