#include "protocol/codec/ReusablePayloads.h"
#include "tests/protocol/CodecTestSupport.h"

#include <gtest/gtest.h>

namespace zav::ProtocolCodec {
namespace {

using test::frameWithPayload;
using test::lengthDelimited;
using test::varintRecord;

// A kept profile is emptied after every frame, fields this client does not know included:
// the parser keeps those, and merged frame after frame they would pile up.
TEST(ReusablePayloads, aKeptProfileIsEmptiedOfEveryFieldAfterItsFrame)
{
    const struct {
        const char* name;
        std::string profile;
    } cases[] = {
        {"known texts", varintRecord(1, 7) + lengthDelimited(3, "nick") + lengthDelimited(35, "fido")},
        {"an unknown field alone", lengthDelimited(99, "from a newer server")},
        {"texts and an unknown field", lengthDelimited(3, "nick") + varintRecord(98, 5) + lengthDelimited(33, "about")},
        {"every text", test::numberedProfileRecords(8)},
    };
    for (const auto& [name, profile] : cases) {
        const QByteArray frame = test::toQByteArray(frameWithPayload(37, lengthDelimited(1, profile)));
        const PayloadKind* kind = reusablePayloadKind(frame);
        ASSERT_NE(kind, nullptr) << name;
        ReusablePayloads payloads;
        for (int round = 0; round < 2; ++round) {
            wire::Envelope& envelope = payloads.lend(*kind);
            ASSERT_TRUE(envelope.MergeFromString(test::toStdString(frame))) << name;
            ASSERT_NE(envelope.profile_event().profile().ByteSizeLong(), 0u) << name;
            payloads.takeBack(*kind);
        }
        EXPECT_EQ(payloads.lend(*kind).profile_event().profile().ByteSizeLong(), 0u) << name;
        payloads.takeBack(*kind);
    }
}

} // namespace
} // namespace zav::ProtocolCodec
