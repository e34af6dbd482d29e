#pragma once

#include "protocol/codec/ProfileTypes.h"

#include <QString>

namespace zav {

// The text of one profile field as the profile window edits it. The spoken languages are
// one comma-separated text: identifiers joined by ", " when shown, split at every comma
// with the parts trimmed and empty parts dropped when stored.
QString profileFieldText(const UserProfileDocument& document, ProfileField field);
void setProfileFieldText(UserProfileDocument& document, ProfileField field, const QString& text);

QString joinedLanguages(const QList<QString>& identifiers);
QList<QString> splitLanguages(const QString& text);

} // namespace zav
