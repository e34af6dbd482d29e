#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

// Qt's JSON values hold integers only up to 2^63 - 1 and read longer integer text as a
// double, so unsigned values above that would be rounded or refused. Such a value is held
// in the tree as a one-key object under a key no record uses, and turned into plain integer
// text when a document is written; reading turns such integer text back into that object.
// The object never appears in a document's text.
namespace zav::json::wide {

// The tree form of a value above 2^63 - 1.
QJsonValue holder(quint64 value);
// The value a holder carries; nothing for any other JSON value.
std::optional<quint64> heldValue(const QJsonValue& value);

// Writes every holder in Qt's document text as its integer text.
QByteArray unwrap(const QByteArray& text);
// Turns every integer above 2^63 - 1 (and within 64 bits) in a document's text into a
// holder, leaving strings and every other number as they are.
QByteArray wrap(const QByteArray& text);

} // namespace zav::json::wide
