#pragma once

#include "platform/json/JsonReader.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace zav {

// The reasons a user can give for an abuse report, in the order the report dialog lists them.
enum class AbuseReportReason {
    harassment,
    spam,
    impersonation,
    sexualContent,
    violence,
    other,
};

QString rawValue(AbuseReportReason reason);
std::optional<AbuseReportReason> abuseReportReasonFromRawValue(const QString& raw);
// What the report dialog shows.
QString title(AbuseReportReason reason);
const QList<AbuseReportReason>& allAbuseReportReasons();
// On its own a reason travels as its raw text; decoding other text throws JsonDecodingError.
QJsonValue toJson(AbuseReportReason reason);
AbuseReportReason abuseReportReasonFromJson(const QJsonValue& value);

// --- Request records: only ever encoded; every key is always written. ---

struct LoginRequest {
    qint64 protocolVersion = 2;
    QString email;
    QString password;
    QJsonObject toJson() const;
};

struct EmailRequest {
    qint64 protocolVersion = 3;
    QString email;
    QJsonObject toJson() const;
};

struct VerificationRequest {
    qint64 protocolVersion = 3;
    QString verificationToken;
    QString code;
    QJsonObject toJson() const;
};

struct RegistrationRequest {
    qint64 protocolVersion = 3;
    QString email;
    QString password;
    QString uin;
    QString registrationToken;
    QJsonObject toJson() const;
};

struct PasswordResetRequest {
    qint64 protocolVersion = 3;
    QString resetToken;
    QString code;
    QString newPassword;
    QJsonObject toJson() const;
};

struct PasswordChangeRequest {
    qint64 protocolVersion = 2;
    QString currentPassword;
    QString newPassword;
    QJsonObject toJson() const;
};

struct AccountDeletionRequest {
    qint64 protocolVersion = 2;
    QString currentPassword;
    QString confirmation;
    QJsonObject toJson() const;
};

struct AbuseReportRequest {
    qint64 protocolVersion = 2;
    QString clientReportID;
    QString reportedUIN; // decimal digits
    QString messageID;   // empty when the report names no message
    QString reason;      // the reason's raw value
    QString comment;
    QJsonObject toJson() const;
};

// --- Response records: decoded strictly (exact JSON types, unknown keys ignored), ---
// --- encodable with the same keys, equal when every field is equal.              ---

struct AuthSession {
    QString requestID;
    QString uin; // decimal text, as the service sends it
    QString displayName;
    QString sessionToken;
    QString expiresAt; // the service's own text form, not interpreted

    // The uin text as a number: an optional "+" (or a "-" before only zeros) and ASCII
    // digits, nothing else, within the unsigned 64-bit range; otherwise nothing.
    std::optional<quint64> numericUIN() const;

    static AuthSession fromJson(const json::ObjectReader& reader);
    QJsonObject toJson() const;
    friend bool operator==(const AuthSession& a, const AuthSession& b);
};

struct EmailChallenge {
    QString requestID;
    QString verificationToken;
    QString expiresAt;

    static EmailChallenge fromJson(const json::ObjectReader& reader);
    QJsonObject toJson() const;
    friend bool operator==(const EmailChallenge& a, const EmailChallenge& b);
};

struct RegistrationTicket {
    QString requestID;
    QString suggestedUIN;
    QString registrationToken;
    QString expiresAt;

    static RegistrationTicket fromJson(const json::ObjectReader& reader);
    QJsonObject toJson() const;
    friend bool operator==(const RegistrationTicket& a, const RegistrationTicket& b);
};

struct PasswordChangeResult {
    std::optional<QString> status;
    std::optional<QString> requestID;
    qint64 revokedSessions = 0;

    static PasswordChangeResult fromJson(const json::ObjectReader& reader);
    // Absent optional fields leave their key out.
    QJsonObject toJson() const;
    friend bool operator==(const PasswordChangeResult& a, const PasswordChangeResult& b);
};

struct AccountDeletionResult {
    QString status; // "account_deleted" when the account is gone
    QString requestID;
    qint64 revokedSessions = 0;

    static AccountDeletionResult fromJson(const json::ObjectReader& reader);
    QJsonObject toJson() const;
    friend bool operator==(const AccountDeletionResult& a, const AccountDeletionResult& b);
};

struct AbuseReportResult {
    QString requestID;
    QString reportID;
    QString status;
    bool created = false;

    static AbuseReportResult fromJson(const json::ObjectReader& reader);
    QJsonObject toJson() const;
    friend bool operator==(const AbuseReportResult& a, const AbuseReportResult& b);
};

} // namespace zav
