#pragma once

// Text helpers shared by the files that implement SessionController; not part of its
// public interface.

#include <QByteArray>
#include <QString>

namespace zav::session_detail {

inline qint64 utf8Length(const QString& text)
{
    return text.toUtf8().size();
}

} // namespace zav::session_detail
