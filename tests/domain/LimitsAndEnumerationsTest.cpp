/*
 * Compares the UIN limits, the enumerations, connection states and domain errors with fixed
 * expectations, so a changed number, spelling or order makes a test fail. The enumerations are
 * converted to raw values and back, and unknown raw input must give an empty optional. The last
 * two tests are about equality: connection states compare by case and payload, domain errors by
 * case.
 */
#include "tests/domain/DomainTestSupport.h"

#include "domain/AttachmentKind.h"
#include "domain/ConnectionState.h"
#include "domain/ConversationFontFallback.h"
#include "domain/DeliveryState.h"
#include "domain/DomainError.h"
#include "domain/Limits.h"
#include "domain/PresenceStatus.h"

#include <gtest/gtest.h>

namespace zav {
namespace {

TEST(LimitsTest, ValidUINsIncludeBothEnds)
{
    // Both ends are valid: 100000 and 150000000 pass, while 99999 and 150000001 fail. The last row
    // is the largest 64-bit value.
    const struct {
        quint64 uin;
        bool valid;
    } cases[] = {
        {0, false},       {99999, false}, {100000, true}, {123456, true}, {150000000, true}, {150000001, false},
        {~quint64(0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZAV2Limits::isValidUIN(c.uin), c.valid) << c.uin;
}

TEST(EnumerationTest, PresenceRawValuesAndNames)
{
    // The rows stand in declaration order, because the loop below compares them by position with
    // allPresenceStatuses().
    const struct {
        PresenceStatus status;
        qint32 raw;
        const char* name;
    } table[] = {
        {PresenceStatus::offline, 1, "Offline"},          {PresenceStatus::online, 2, "Online"},
        {PresenceStatus::away, 3, "Away"},                {PresenceStatus::notAvailable, 4, "N/A"},
        {PresenceStatus::occupied, 5, "Occupied"},        {PresenceStatus::doNotDisturb, 6, "Do Not Disturb"},
        {PresenceStatus::freeForChat, 7, "Free for Chat"}, {PresenceStatus::invisible, 8, "Invisible"},
    };
    const auto all = allPresenceStatuses();
    // An assertion that ends the test, since the loop indexes all with the size of the table. It
    // also fails when a status is added without a row here.
    ASSERT_EQ(all.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(all[i], table[i].status) << "declaration order";
        EXPECT_EQ(rawValue(table[i].status), table[i].raw);
        EXPECT_EQ(presenceStatusFromRawValue(table[i].raw), table[i].status);
        EXPECT_EQ(displayName(table[i].status), QString::fromUtf8(table[i].name));
    }
    // The neighbours of the range 1 to 8, a negative number and one that needs more than 32 bits:
    // none may fall back to a status.
    for (qint64 raw : {qint64(0), qint64(9), qint64(-1), qint64(1) << 40})
        EXPECT_EQ(presenceStatusFromRawValue(raw), std::nullopt) << raw;
}

TEST(EnumerationTest, DeliveryStateTextsMatchExactly)
{
    const struct {
        DeliveryState state;
        const char* raw;
        const char* label;
    } table[] = {
        {DeliveryState::queued, "queued", "Queued"},
        {DeliveryState::serverAccepted, "server_accepted", "Sent"},
        {DeliveryState::recipientDelivered, "recipient_delivered", "Delivered"},
        {DeliveryState::permanentlyFailed, "permanently_failed", "Failed"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(rawValue(row.state), QString::fromLatin1(row.raw));
        EXPECT_EQ(deliveryStateFromRawValue(QString::fromLatin1(row.raw)), row.state);
        EXPECT_EQ(displayName(row.state), QString::fromLatin1(row.label));
    }
    // Near misses must not be accepted: raw values are matched with their case, without trimming,
    // and neither the display label "Sent" nor the spelling of the enumerator counts.
    for (const char* other : {"Server_accepted", "SERVER_ACCEPTED", "Sent", "queued ", "", "serverAccepted"})
        EXPECT_EQ(deliveryStateFromRawValue(QString::fromLatin1(other)), std::nullopt) << other;
}

TEST(EnumerationTest, AttachmentKindsAndFontFallbacks)
{
    EXPECT_EQ(attachmentKindFromRawValue(1), AttachmentKind::file);
    EXPECT_EQ(attachmentKindFromRawValue(2), AttachmentKind::image);
    EXPECT_EQ(attachmentKindFromRawValue(3), AttachmentKind::voice);
    for (qint64 raw : {0, 4, -3})
        EXPECT_EQ(attachmentKindFromRawValue(raw), std::nullopt) << raw;

    // Collecting the raw values in iteration order lets one comparison check their spelling, order
    // and number.
    QStringList raws;
    for (ConversationFontFallback fallback : allConversationFontFallbacks()) {
        raws.append(rawValue(fallback));
        EXPECT_EQ(conversationFontFallbackFromRawValue(rawValue(fallback)), fallback);
    }
    EXPECT_EQ(raws, QStringList({"sans", "serif", "mono"}));
    EXPECT_EQ(conversationFontFallbackFromRawValue(QStringLiteral("Sans")), std::nullopt);
}

TEST(ConnectionStateTest, EqualityNeedsTheSameCaseAndPayload)
{
    const Date t = Date::fromSecondsSinceReferenceDate(10);
    EXPECT_EQ(ConnectionState(), ConnectionState::signedOut());
    // No reason at all differs from a reason that is an empty text, so the payload can't be
    // reduced to a plain string.
    EXPECT_NE(ConnectionState::offline(), ConnectionState::offline(QString()));
    EXPECT_EQ(ConnectionState::offline(QString()), ConnectionState::offline(QString()));
    EXPECT_EQ(ConnectionState::offline(QStringLiteral("Ren\u00e9e")), ConnectionState::offline(QStringLiteral("Rene\u0301e")));
    EXPECT_NE(ConnectionState::waiting(2, t), ConnectionState::waiting(2, t.addingSeconds(1)));
    EXPECT_NE(ConnectionState::waiting(2, t), ConnectionState::waiting(3, t));
    // Both carry attempt 1, so the case itself has to take part in the comparison.
    EXPECT_NE(ConnectionState::connecting(1), ConnectionState::waiting(1, t));
    EXPECT_NE(ConnectionState::online(PresenceStatus::away), ConnectionState::online(PresenceStatus::online));
    EXPECT_NE(ConnectionState::updateRequired(QStringLiteral("a")), ConnectionState::updateRequired(QStringLiteral("b")));

    const ConnectionState waiting = ConnectionState::waiting(4, t);
    EXPECT_EQ(waiting.kind(), ConnectionState::Case::waiting);
    // Ends the test on null, because the next line dereferences the pointer. Asking for a payload
    // of another case gives null, as the Online line shows.
    ASSERT_NE(waiting.as<ConnectionState::Waiting>(), nullptr);
    EXPECT_EQ(waiting.as<ConnectionState::Waiting>()->attempt, 4);
    EXPECT_EQ(waiting.as<ConnectionState::Online>(), nullptr);
}

TEST(DomainErrorTest, ComparesByCase)
{
    EXPECT_EQ(DomainError::invalidUIN(), DomainError::invalidUIN());
    EXPECT_FALSE(DomainError::invalidUIN() == DomainError::invalidMessageLength());
    EXPECT_EQ(DomainError::invalidMessageDirection().errorCase(), DomainError::Case::invalidMessageDirection);
    // Compares the characters of the two messages; EXPECT_NE would only compare the pointers.
    EXPECT_STRNE(DomainError::invalidUIN().what(), DomainError::invalidMessageLength().what());
}

} // namespace
} // namespace zav
