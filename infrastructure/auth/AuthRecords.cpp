/*
 * Maps the account service's records to and from JSON and keeps the fixed table of abuse report
 * reasons. Requests are only written. Responses are built by fromJson from an ObjectReader, can be
 * written back under the same keys, and compare their texts by canonical Unicode equivalence.
 * Reason lookups in both directions go through the one table, so raw text and title stay paired.
 * Key names are spelled out separately in each fromJson and toJson, so renaming one means changing
 * both.
 */
#include "infrastructure/auth/AuthRecords.h"

#include "platform/core/DecimalText.h"
#include "platform/core/UnicodeText.h"

namespace zav {

namespace {

using unicode::canonicallyEqual;

bool equalOptionalText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // Once the presence flags agree, testing a alone is enough: if it is absent so is b and they
    // are equal, otherwise both can be dereferenced.
    if (a.has_value() != b.has_value())
        return false;
    return !a || canonicallyEqual(*a, *b);
}

// Both texts point at null-terminated literals, which lets the table be constexpr and be read
// without a stored length.
struct ReasonEntry {
    AbuseReportReason reason;
    const char16_t* raw;
    const char16_t* title;
};

// The last row doubles as the fallback of entryFor, so "other" has to stay last. A new reason
// needs a row here and an entry in allAbuseReportReasons, which is a separate list.
constexpr ReasonEntry reasonTable[] = {
    {AbuseReportReason::harassment, u"harassment", u"Harassment or bullying"},
    {AbuseReportReason::spam, u"spam", u"Spam or scam"},
    {AbuseReportReason::impersonation, u"impersonation", u"Impersonation"},
    {AbuseReportReason::sexualContent, u"sexual_content", u"Sexual content"},
    {AbuseReportReason::violence, u"violence", u"Violence or threats"},
    {AbuseReportReason::other, u"other", u"Other"},
};

const ReasonEntry& entryFor(AbuseReportReason reason)
{
    for (const ReasonEntry& entry : reasonTable) {
        if (entry.reason == reason)
            return entry;
    }
    // Reached only for a value without a row, such as an integer cast to the enumeration; it is
    // then treated as the last row, "other".
    return reasonTable[std::size(reasonTable) - 1];
}

} // namespace

QString rawValue(AbuseReportReason reason)
{
    return QString::fromUtf16(entryFor(reason).raw);
}

std::optional<AbuseReportReason> abuseReportReasonFromRawValue(const QString& raw)
{
    for (const ReasonEntry& entry : reasonTable) {
        // The comparison is exact and case-sensitive: "sexual_content" is found, while
        // "sexualContent" and "Spam" are not.
        if (raw == QStringView(entry.raw))
            return entry.reason;
    }
    return std::nullopt;
}

QString title(AbuseReportReason reason)
{
    // Titles are for display only; no lookup here turns a title back into a reason.
    return QString::fromUtf16(entryFor(reason).title);
}

const QList<AbuseReportReason>& allAbuseReportReasons()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid. The order here is the order a caller iterates in.
    static const QList<AbuseReportReason> all = {
        AbuseReportReason::harassment,    AbuseReportReason::spam,     AbuseReportReason::impersonation,
        AbuseReportReason::sexualContent, AbuseReportReason::violence, AbuseReportReason::other,
    };
    return all;
}

QJsonValue toJson(AbuseReportReason reason)
{
    return rawValue(reason);
}

AbuseReportReason abuseReportReasonFromJson(const QJsonValue& value)
{
    // The two failures stay distinct: a number such as 5 is a type mismatch, while a string with
    // no row in the table is corrupted data.
    if (!value.isString())
        throw JsonDecodingError(JsonDecodingError::Kind::typeMismatch, {});
    const auto reason = abuseReportReasonFromRawValue(value.toString());
    if (!reason)
        throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, {});
    return *reason;
}

QJsonObject LoginRequest::toJson() const
{
    // QJsonObject keeps its keys sorted, so the order in these braces does not set the order on
    // the wire. The version comes from the record's default, which is not the same for every
    // request.
    return {{"protocol_version", protocolVersion}, {"email", email}, {"password", password}};
}

QJsonObject EmailRequest::toJson() const
{
    return {{"protocol_version", protocolVersion}, {"email", email}};
}

QJsonObject VerificationRequest::toJson() const
{
    return {{"protocol_version", protocolVersion}, {"verification_token", verificationToken}, {"code", code}};
}

QJsonObject RegistrationRequest::toJson() const
{
    // The uin is sent as text, exactly as the caller set it; nothing is validated while encoding.
    return {{"protocol_version", protocolVersion},
            {"email", email},
            {"password", password},
            {"uin", uin},
            {"registration_token", registrationToken}};
}

QJsonObject PasswordResetRequest::toJson() const
{
    return {{"protocol_version", protocolVersion},
            {"reset_token", resetToken},
            {"code", code},
            {"new_password", newPassword}};
}

QJsonObject PasswordChangeRequest::toJson() const
{
    // The session token has no key here because it travels in the "Authorization" header.
    return {{"protocol_version", protocolVersion},
            {"current_password", currentPassword},
            {"new_password", newPassword}};
}

QJsonObject AccountDeletionRequest::toJson() const
{
    // The confirmation has no default in the record, so the caller must fill it before encoding or
    // an empty value is sent.
    return {{"protocol_version", protocolVersion},
            {"current_password", currentPassword},
            {"confirmation", confirmation}};
}

QJsonObject AbuseReportRequest::toJson() const
{
    // The reported UIN is written as a JSON string, which keeps all its digits where a reader
    // holding numbers as doubles would round values above 2^53. An empty message_id is still
    // written, not left out. The reason is already raw text here and is not checked against the
    // table.
    return {{"protocol_version", protocolVersion},
            {"client_report_id", clientReportID},
            {"reported_uin", reportedUIN},
            {"message_id", messageID},
            {"reason", reason},
            {"comment", comment}};
}

std::optional<quint64> AuthSession::numericUIN() const
{
    // Parsed anew on each call. fromJson accepts any string as uin, so a session can decode and
    // still give nothing here: "1234" yields 1234, "12a" yields nothing.
    return parseUnsignedDecimal(uin);
}

AuthSession AuthSession::fromJson(const json::ObjectReader& reader)
{
    // Fields are filled by position and all five are QString, so the order must follow the
    // declaration: a swap would compile and could, for instance, put the token into the display
    // name.
    return AuthSession{
        reader.string(QStringLiteral("request_id")),   reader.string(QStringLiteral("uin")),
        reader.string(QStringLiteral("display_name")), reader.string(QStringLiteral("session_token")),
        reader.string(QStringLiteral("expires_at")),
    };
}

QJsonObject AuthSession::toJson() const
{
    // The result contains the session token in plain text, so whoever stores or prints this object
    // handles a credential.
    return {{"request_id", requestID},
            {"uin", uin},
            {"display_name", displayName},
            {"session_token", sessionToken},
            {"expires_at", expiresAt}};
}

bool operator==(const AuthSession& a, const AuthSession& b)
{
    return canonicallyEqual(a.requestID, b.requestID) && canonicallyEqual(a.uin, b.uin) &&
           canonicallyEqual(a.displayName, b.displayName) && canonicallyEqual(a.sessionToken, b.sessionToken) &&
           canonicallyEqual(a.expiresAt, b.expiresAt);
}

EmailChallenge EmailChallenge::fromJson(const json::ObjectReader& reader)
{
    // All three keys are read as required strings. The expiry is kept as text and not compared
    // with the clock.
    return EmailChallenge{
        reader.string(QStringLiteral("request_id")),
        reader.string(QStringLiteral("verification_token")),
        reader.string(QStringLiteral("expires_at")),
    };
}

QJsonObject EmailChallenge::toJson() const
{
    return {{"request_id", requestID}, {"verification_token", verificationToken}, {"expires_at", expiresAt}};
}

bool operator==(const EmailChallenge& a, const EmailChallenge& b)
{
    return canonicallyEqual(a.requestID, b.requestID) && canonicallyEqual(a.verificationToken, b.verificationToken) &&
           canonicallyEqual(a.expiresAt, b.expiresAt);
}

RegistrationTicket RegistrationTicket::fromJson(const json::ObjectReader& reader)
{
    // suggested_uin stays text and is not checked for digits at this point.
    return RegistrationTicket{
        reader.string(QStringLiteral("request_id")),
        reader.string(QStringLiteral("suggested_uin")),
        reader.string(QStringLiteral("registration_token")),
        reader.string(QStringLiteral("expires_at")),
    };
}

QJsonObject RegistrationTicket::toJson() const
{
    return {{"request_id", requestID},
            {"suggested_uin", suggestedUIN},
            {"registration_token", registrationToken},
            {"expires_at", expiresAt}};
}

bool operator==(const RegistrationTicket& a, const RegistrationTicket& b)
{
    return canonicallyEqual(a.requestID, b.requestID) && canonicallyEqual(a.suggestedUIN, b.suggestedUIN) &&
           canonicallyEqual(a.registrationToken, b.registrationToken) && canonicallyEqual(a.expiresAt, b.expiresAt);
}

PasswordChangeResult PasswordChangeResult::fromJson(const json::ObjectReader& reader)
{
    // Status and request id may be missing, but the session count may not: a reply without
    // "revoked_sessions" fails to decode even when the other two are present.
    return PasswordChangeResult{
        reader.optionalString(QStringLiteral("status")),
        reader.optionalString(QStringLiteral("request_id")),
        reader.int64(QStringLiteral("revoked_sessions")),
    };
}

QJsonObject PasswordChangeResult::toJson() const
{
    // Starts from the one required key and adds the others when present. A count of 3 alone gives
    // {"revoked_sessions": 3}, while a status that is present but empty still writes its key.
    QJsonObject object{{"revoked_sessions", revokedSessions}};
    if (status)
        object.insert("status", *status);
    if (requestID)
        object.insert("request_id", *requestID);
    return object;
}

bool operator==(const PasswordChangeResult& a, const PasswordChangeResult& b)
{
    // An absent text is not equal to an empty one, in line with toJson, which writes the two
    // differently.
    return equalOptionalText(a.status, b.status) && equalOptionalText(a.requestID, b.requestID) &&
           a.revokedSessions == b.revokedSessions;
}

AccountDeletionResult AccountDeletionResult::fromJson(const json::ObjectReader& reader)
{
    // Unlike the password change result, status and request id are required here. The status text
    // is not examined, so a successful decode alone does not show that the account is gone; the
    // caller has to look at it.
    return AccountDeletionResult{
        reader.string(QStringLiteral("status")),
        reader.string(QStringLiteral("request_id")),
        reader.int64(QStringLiteral("revoked_sessions")),
    };
}

QJsonObject AccountDeletionResult::toJson() const
{
    return {{"status", status}, {"request_id", requestID}, {"revoked_sessions", revokedSessions}};
}

bool operator==(const AccountDeletionResult& a, const AccountDeletionResult& b)
{
    return canonicallyEqual(a.status, b.status) && canonicallyEqual(a.requestID, b.requestID) &&
           a.revokedSessions == b.revokedSessions;
}

AbuseReportResult AbuseReportResult::fromJson(const json::ObjectReader& reader)
{
    // "created" must be a real JSON boolean; 1 or "true" in its place fails the decoding.
    return AbuseReportResult{
        reader.string(QStringLiteral("request_id")),
        reader.string(QStringLiteral("report_id")),
        reader.string(QStringLiteral("status")),
        reader.boolean(QStringLiteral("created")),
    };
}

QJsonObject AbuseReportResult::toJson() const
{
    return {{"request_id", requestID}, {"report_id", reportID}, {"status", status}, {"created", created}};
}

bool operator==(const AbuseReportResult& a, const AbuseReportResult& b)
{
    // The flag counts too: two replies for the same report differ if only one of them says
    // created.
    return canonicallyEqual(a.requestID, b.requestID) && canonicallyEqual(a.reportID, b.reportID) &&
           canonicallyEqual(a.status, b.status) && a.created == b.created;
}

} // namespace zav
