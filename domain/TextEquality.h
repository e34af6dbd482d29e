#pragma once

#include "platform/core/UnicodeText.h"

#include <QList>
#include <QString>

#include <optional>

namespace zav::text {

// Records compare their texts as Unicode text: canonically equivalent strings are equal.
inline bool same(const QString& a, const QString& b)
{
    return unicode::canonicallyEqual(a, b);
}

// Two absent texts are equal; an absent and a present one are not.
inline bool same(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a.has_value() || unicode::canonicallyEqual(*a, *b);
}

// The form under which canonically equivalent texts share one hash key.
inline QString canonicalKey(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace zav::text
