#pragma once

#include "platform/core/Date.h"
#include "platform/json/JsonDecodingError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace zav::json {

// Parses a whole document that must be one JSON object.
QJsonObject parseObject(const QByteArray& document);
// Parses a whole document that must be one JSON array.
QJsonArray parseArray(const QByteArray& document);

// Standard base64 with "=" padding; anything else is refused.
std::optional<QByteArray> decodeStrictBase64(const QString& text);

// Strict typed access to one JSON object: exact JSON types, integers that fit their
// field without a fraction, null read as absent. Every failure throws
// JsonDecodingError naming the key's path, so a caller never returns half a record.
class ObjectReader {
public:
    explicit ObjectReader(QJsonObject object, QString path = {});

    bool contains(const QString& key) const;

    QString string(const QString& key) const;
    bool boolean(const QString& key) const;
    double number(const QString& key) const;
    qint64 int64(const QString& key) const;
    quint64 uint64(const QString& key) const;
    quint32 uint32(const QString& key) const;
    Date date(const QString& key) const;
    QByteArray base64(const QString& key) const;
    QJsonObject object(const QString& key) const;
    QJsonArray array(const QString& key) const;
    ObjectReader nested(const QString& key) const;

    std::optional<QString> optionalString(const QString& key) const;
    std::optional<bool> optionalBoolean(const QString& key) const;
    std::optional<qint64> optionalInt64(const QString& key) const;
    std::optional<quint64> optionalUInt64(const QString& key) const;
    std::optional<Date> optionalDate(const QString& key) const;
    std::optional<QJsonObject> optionalObject(const QString& key) const;

    // Reads each element of an array of objects with the given reader function.
    template <typename T>
    QList<T> objects(const QString& key, const std::function<T(const ObjectReader&)>& read) const
    {
        const QJsonArray elements = array(key);
        QList<T> result;
        result.reserve(elements.size());
        for (qsizetype index = 0; index < elements.size(); ++index)
            result.append(read(element(elements, index, key)));
        return result;
    }

    // Throws the error for a value outside the key's enumeration or range.
    [[noreturn]] void failCorrupted(const QString& key) const;

    const QString& path() const { return m_path; }

private:
    QJsonValue required(const QString& key) const;
    ObjectReader element(const QJsonArray& elements, qsizetype index, const QString& key) const;
    QString pathOf(const QString& key) const;

    QJsonObject m_object;
    QString m_path;
};

} // namespace zav::json
