#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace zav {

// A JSON document that cannot be read as the record it should hold. The whole document
// is refused; the path names the first offending value for diagnostics.
class JsonDecodingError : public std::exception {
public:
    enum class Kind {
        dataCorrupted, // not JSON, bad base64, a value outside its enumeration or range
        keyNotFound,   // a required key is missing
        valueNotFound, // a required key holds null
        typeMismatch,  // a value of the wrong JSON type
    };

    JsonDecodingError(Kind kind, QString path);

    Kind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    const char* what() const noexcept override { return m_description.constData(); }

private:
    Kind m_kind;
    QString m_path;
    QByteArray m_description;
};

} // namespace zav
