#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace zav {

// The application's own information values (its version, the service-mode defaults), as
// typed JSON values. The program's values are compiled in from one JSON source file;
// tests build their own. A value keeps its JSON type, so a caller that wants a Boolean
// can tell one from the text "true".
class BundleInfo {
public:
    static inline const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
    static inline const QString realServiceDefaultKey = QStringLiteral("ZAV2RealServiceDefault");
    static inline const QString loopbackBootstrapKey = QStringLiteral("ZAV2LoopbackBootstrap");

    // No values at all.
    BundleInfo() = default;
    explicit BundleInfo(QJsonObject values) : m_values(std::move(values)) {}

    // The values compiled into the program, read once.
    static const BundleInfo& main();

    // QJsonValue::Undefined when the key is absent.
    QJsonValue value(const QString& key) const { return m_values.value(key); }
    // The value when it is a JSON Boolean / string; nothing for any other type.
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QString> text(const QString& key) const;

private:
    QJsonObject m_values;
};

// The version the program reports about itself: the bundle's short version when it is
// text (as it stands, empty included), else "0.2.20".
QString applicationVersionString(const BundleInfo& bundle = BundleInfo::main());

} // namespace zav
