// Decoding a received frame into its event beside a raw parse of the same bytes into the
// generated envelope (what any decoder has to do first), for the frame kinds a session
// sees, the 1,000-contact list included. The raw parse is a careful one: into an arena
// whose first block is kept from frame to frame, as the decoder keeps its parsed messages.
// The two run alternately on each kind in one run; once the clock has stopped, each checks
// that its last frame gave the event of its kind.

#include "bench/support/BenchMain.h"
#include "bench/support/FrameParser.h"
#include "protocol/codec/ProtocolCodec.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zav {
namespace {

namespace wire = zav::protocol::v1;

// The base of every timestamp below, in Unix milliseconds. Being fixed, it keeps the frames' bytes
// the same whenever the benchmark runs.
constexpr qint64 at = 1'700'000'000'000;

// The fields every frame kind shares. The payload is still unset here: each builder fills in one,
// and its case is what parseFrame() later compares with.
wire::Envelope envelope()
{
    wire::Envelope result;
    result.set_protocol_version(ProtocolCodec::protocolVersion);
    result.set_event_id("event-000123");
    return result;
}

wire::Envelope hello()
{
    wire::Envelope result = envelope();
    wire::ServerHello* hello = result.mutable_server_hello();
    hello->set_uin(100001);
    hello->set_heartbeat_interval_seconds(30);
    hello->set_maximum_frame_bytes(65536);
    hello->set_maximum_message_bytes(16384);
    hello->set_authority_server_id("authority-1");
    hello->set_access_node_id("node-7");
    hello->set_selected_route_id("route-3");
    hello->add_capabilities(wire::PROTOCOL_CAPABILITY_ROUTE_PROBE_V1);
    hello->set_minimum_protocol_version(1);
    hello->set_maximum_protocol_version(1);
    return result;
}

wire::Envelope heartbeat()
{
    wire::Envelope result = envelope();
    result.mutable_heartbeat()->set_unix_milliseconds(at);
    return result;
}

wire::Envelope acknowledgement()
{
    wire::Envelope result = envelope();
    // The request id belongs to the envelope, not to the payload, so it is set on the result
    // itself, as failure() does too.
    result.set_request_id("00000000-0000-4000-8000-000000000042");
    result.mutable_acknowledgement()->set_kind(wire::ACK_KIND_SERVER_ACCEPTED);
    result.mutable_acknowledgement()->set_target_id("srv-000042");
    result.mutable_acknowledgement()->set_unix_milliseconds(at);
    return result;
}

wire::Envelope presence()
{
    wire::Envelope result = envelope();
    wire::PresenceUpdate* update = result.mutable_presence_update();
    update->set_subject_uin(100002);
    update->set_status(wire::PRESENCE_STATUS_ONLINE);
    update->set_changed_unix_milliseconds(at);
    return result;
}

wire::Envelope message()
{
    wire::Envelope result = envelope();
    wire::MessageEvent* event = result.mutable_message_event();
    event->set_message_id("srv-000042");
    event->set_client_message_id("00000000-0000-4000-8000-000000000042");
    event->set_sender_uin(100002);
    event->set_recipient_uin(100001);
    event->set_text("an incoming message of about sixty bytes, give or take one");
    event->set_server_unix_milliseconds(at);
    return result;
}

wire::Envelope failure()
{
    wire::Envelope result = envelope();
    result.set_request_id("00000000-0000-4000-8000-000000000042");
    result.mutable_error()->set_code("rate_limited");
    result.mutable_error()->set_message("Too many requests; try again later.");
    result.mutable_error()->set_retryable(true);
    return result;
}

// Ten groups whatever the count, with the contacts dealt to them in turn, so the 20-contact frame
// has 2 in each group and the 1,000-contact frame has 100. The two frames therefore differ only in
// their contacts.
wire::Envelope contactList(int count)
{
    wire::Envelope result = envelope();
    wire::ContactListEvent* list = result.mutable_contact_list_event();
    for (int group = 0; group < 10; ++group) {
        wire::ContactGroup* entry = list->add_groups();
        entry->set_group_id("group-" + std::to_string(group));
        entry->set_name("Group " + std::to_string(group));
        entry->set_sort_order(group);
    }
    for (int n = 0; n < count; ++n) {
        wire::Contact* contact = list->add_contacts();
        contact->set_uin(200000 + n);
        contact->set_display_name("Contact number " + std::to_string(n));
        contact->set_presence(wire::PRESENCE_STATUS_ONLINE);
        // The remainder picks one of the group ids made above: contact 23 has UIN 200023 and goes
        // to group-3. The 10 here has to match the group loop's bound, or contacts would name
        // groups that are not in the list.
        contact->set_group_id("group-" + std::to_string(n % 10));
    }
    return result;
}

wire::Envelope sessions()
{
    wire::Envelope result = envelope();
    for (int n = 0; n < 5; ++n) {
        // The mutable accessor creates the list event on the first pass and returns the same one
        // afterwards, so all five sessions gather in one payload.
        wire::SessionInfo* session = result.mutable_session_list_event()->add_sessions();
        session->set_session_id("session-" + std::to_string(n));
        session->set_client_name("Murvale for Linux");
        session->set_created_unix_milliseconds(at);
        // 86,400,000 milliseconds is 24 hours, so each session expires a day after it was created.
        session->set_expires_unix_milliseconds(at + 86'400'000);
        session->set_last_seen_unix_milliseconds(at);
        // True for session-0 alone: exactly one session in the list is the current one.
        session->set_current(n == 0);
    }
    return result;
}

wire::Envelope blockList()
{
    wire::Envelope result = envelope();
    // Gives UINs 300000 to 300049; the entries carry nothing but the UIN.
    for (int n = 0; n < 50; ++n)
        result.mutable_block_list_event()->add_contacts()->set_uin(300000 + n);
    return result;
}

wire::Envelope profile()
{
    wire::Envelope result = envelope();
    // Points into the envelope's own profile, which stays in place while the fields of the event
    // around it are set below.
    wire::UserProfile* document = result.mutable_profile_event()->mutable_profile();
    document->set_uin(100001);
    document->set_nickname("Alice");
    document->set_first_name("Alice");
    document->set_last_name("Liddell");
    document->set_public_email("alice@example.test");
    document->set_home_city("Oxford");
    result.mutable_profile_event()->set_own_profile(true);
    result.mutable_profile_event()->set_revision(7);
    return result;
}

QByteArray bytesOf(const wire::Envelope& envelope)
{
    const std::string bytes = envelope.SerializeAsString();
    // This constructor copies the bytes, so the frame outlives the local string.
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Times the whole decode of one frame, over and over on the same bytes. The result is declared
// outside the loop so that the last one is still there to check; each pass replaces the one
// before, so letting go of the previous event is part of the measured time.
void decodeFrame(benchmark::State& run, const QByteArray& frame, ServerEvent::Case kind)
{
    std::optional<InboundEnvelope> decoded;
    for (auto _ : run) {
        decoded = ProtocolCodec::decode(frame, ProtocolCodec::maximumFrameBytes);
        benchmark::DoNotOptimize(*decoded);
    }
    // Checked after the loop so that the comparison costs no measured time. The empty case is
    // tested first, since only a held envelope has a kind to ask for.
    if (!decoded || decoded->event.kind() != kind)
        run.SkipWithError("the frame did not give its event");
}

// The counterpart of decodeFrame() for the generated envelope alone. It compares payload cases, as
// no event is made here.
void parseFrame(benchmark::State& run, const QByteArray& frame, wire::Envelope::PayloadCase kind)
{
    // Made once, before the loop: a new parser for each pass would lose the block it keeps and
    // charge its allocation to the raw parse.
    bench::FrameParser parser;
    const wire::Envelope* parsed = nullptr;
    for (auto _ : run) {
        parsed = parser.parse(frame);
        // Makes the pointer count as used, so the compiler cannot drop the parse as work without a
        // result.
        benchmark::DoNotOptimize(parsed);
    }
    if (parsed == nullptr || parsed->payload_case() != kind)
        run.SkipWithError("the frame did not parse");
}

// One row of the table: the name that ends both benchmarks' names, the builder of the envelope,
// and the event its decoding must give. The payload case has no field because it is read from the
// built envelope.
struct FrameKind {
    const char* name;
    std::function<wire::Envelope()> build;
    ServerEvent::Case event;
};

// A row added here is enough to get both benchmarks for a new kind. The contact lists are wrapped
// in lambdas because contactList() takes a count while a builder takes no arguments.
const std::vector<FrameKind> frameKinds = {
    {"Hello", hello, ServerEvent::Case::hello},
    {"Heartbeat", heartbeat, ServerEvent::Case::heartbeat},
    {"Acknowledgement", acknowledgement, ServerEvent::Case::acknowledgement},
    {"Presence", presence, ServerEvent::Case::presence},
    {"Message", message, ServerEvent::Case::message},
    {"Failure", failure, ServerEvent::Case::failure},
    {"Contacts20", [] { return contactList(20); }, ServerEvent::Case::contacts},
    {"Contacts1000", [] { return contactList(1000); }, ServerEvent::Case::contacts},
    {"Sessions", sessions, ServerEvent::Case::sessions},
    {"BlockList", blockList, ServerEvent::Case::blockList},
    {"Profile", profile, ServerEvent::Case::profile},
};

} // namespace

// Registered in pairs so that each kind's decode and raw parse run side by side.
void registerFrameKinds()
{
    for (const FrameKind& kind : frameKinds) {
        // Building and serializing happen once per kind, at registration, so neither is part of
        // any measurement.
        const wire::Envelope envelope = kind.build();
        const QByteArray frame = bytesOf(envelope);
        const wire::Envelope::PayloadCase payload = envelope.payload_case();
        const ServerEvent::Case event = kind.event;
        // The lambda holds its own copy of the frame because it runs after this pass's locals are
        // gone. Copies of a QByteArray share their bytes, so both benchmarks of a kind read the
        // same buffer. The first row gives BM_Decode/Hello and BM_RawParse/Hello.
        benchmark::RegisterBenchmark((std::string("BM_Decode/") + kind.name).c_str(),
                                     [frame, event](benchmark::State& run) { decodeFrame(run, frame, event); });
        benchmark::RegisterBenchmark((std::string("BM_RawParse/") + kind.name).c_str(),
                                     [frame, payload](benchmark::State& run) { parseFrame(run, frame, payload); });
    }
}

} // namespace zav

int main(int argc, char** argv)
{
    // Registration has to come first: the library can run only the benchmarks it already knows.
    zav::registerFrameKinds();
    return zav::bench::runSelectedBenchmarks(argc, argv);
}
