#pragma once

#include "domain/ConversationAppearance.h"
#include "domain/TextEquality.h"

#include <QString>

namespace zav {

// The appearance of one conversation as the server keeps it.
struct ConversationAppearanceState {
    quint64 peerUIN = 0;
    quint64 revision = 0;
    bool reset = false; // back to the default appearance
    ConversationAppearance appearance;
    QString mutationID; // the change that produced this state; also that request's id

    friend bool operator==(const ConversationAppearanceState& a, const ConversationAppearanceState& b)
    {
        return a.peerUIN == b.peerUIN && a.revision == b.revision && a.reset == b.reset &&
               a.appearance == b.appearance && text::same(a.mutationID, b.mutationID);
    }
};

} // namespace zav
