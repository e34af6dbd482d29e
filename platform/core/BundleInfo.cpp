/*
 * Looks up typed values in a JSON object, giving nothing when a key is absent or holds another
 * JSON type; the program's own values are compiled in.
 */
#include "platform/core/BundleInfo.h"

#include <QJsonDocument>

namespace zav {

namespace detail {
// Generated at build time from BundleInfo.json.
extern const char* const compiledBundleInfoJson;
} // namespace detail

const BundleInfo& BundleInfo::main()
{
    // Parsed once, on the first call; text that fails to parse gives an empty object, so every
    // lookup finds nothing.
    static const BundleInfo info(QJsonDocument::fromJson(QByteArray(detail::compiledBundleInfoJson)).object());
    return info;
}

std::optional<bool> BundleInfo::boolean(const QString& key) const
{
    const QJsonValue found = value(key);
    if (!found.isBool())
        return std::nullopt;
    return found.toBool();
}

std::optional<QString> BundleInfo::text(const QString& key) const
{
    const QJsonValue found = value(key);
    if (!found.isString())
        return std::nullopt;
    return found.toString();
}

QString applicationVersionString(const BundleInfo& bundle)
{
    return bundle.text(BundleInfo::shortVersionKey).value_or(QStringLiteral("0.2.20"));
}

} // namespace zav
