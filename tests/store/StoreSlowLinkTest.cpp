// A slow link is not a dead one. What the client writes (the acknowledgements of a backlog,
// a steady stream's) may take many heartbeat intervals to reach the server, with the pings
// queued behind it, and the answers may come late; the session stays as long as something
// moves in every interval.

#include "tests/store/RealServiceStoreTest.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <optional>

namespace zav::test {
namespace {

using namespace std::chrono_literals;

// A heartbeat interval of five seconds goes by every quarter of a second of the test, so a
// link here is twenty times as fast as the one it stands for.
constexpr auto heartbeatInterval = 5s;
constexpr auto beatEvery = 250ms;
constexpr qint64 timeScale = heartbeatInterval / beatEvery;

class StoreSlowLinkTest : public RealServiceStoreTest {
protected:
    StoreSlowLinkTest()
    {
        service.session().serverHello().set_heartbeat_interval_seconds(double(heartbeatInterval.count()));
        QObject::connect(&service.session(), &SessionServiceDouble::envelopeReceived, &service.session(),
                         [this](const RecordedEnvelope& received) {
                             if (received.payloadCase() != wire::Envelope::kAcknowledgement)
                                 return;
                             ++acknowledgements;
                             acknowledged.insert(QString::fromStdString(received.envelope.acknowledgement().target_id()));
                         });
        QObject::connect(&beats, &QTimer::timeout, &beats, [this] {
            clock.advance(heartbeatInterval);
            ++beatsGone;
        });
    }

    static wire::Envelope message(const QString& id)
    {
        return SessionServiceDouble::messageEvent(id, bobUIN, aliceUIN, QStringLiteral("hello"));
    }

    QTimer beats;
    int beatsGone = 0;
    int acknowledgements = 0;
    QSet<QString> acknowledged;
};

TEST_F(StoreSlowLinkTest, EveryMessageIsAcknowledgedOnceInOneSessionWhileTheLinkCarriesItSlowly)
{
    const struct Row {
        const char* name;
        int backlog;          // waiting for the client when it greets
        int steadyPerSecond;  // then arriving steadily, per second of the link it stands for
        qint64 uploadPerSecond; // bytes of what the client sends, on the link it stands for
        std::chrono::milliseconds roundTrip;
        int receiveBuffer; // of the double's end; a small one holds the client's upload back
    } rows[] = {
        {"300 waiting over an upload of 1 KB/s", 300, 0, 1000, 0ms, 2048},
        {"3,000 waiting over an upload of 4 KB/s", 3000, 0, 4000, 0ms, 2048},
        {"a steady 20 a second over a round trip of 6 s", 0, 20, 16000, 6000ms, 256 * 1024},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Half the round trip on the way up, the server answering late, half on the way down
        // folded into it: each answer comes a whole round trip after what it answers left.
        service.session().setUploadLink(SlowLink{row.uploadPerSecond * timeScale, row.roundTrip / timeScale},
                                        row.receiveBuffer);
        endStore(store);
        signIn();
        const int connectionsBefore = service.session().connectionCount();
        acknowledgements = 0;
        acknowledged.clear();
        const QString prefix = QUuid::createUuid().toString(QUuid::WithoutBraces);
        int sent = 0;
        QList<wire::Envelope> backlog;
        for (; sent < row.backlog; ++sent)
            backlog.append(message(prefix + QString::number(sent)));
        service.session().pushAll(backlog);

        // The steady stream lasts eight intervals of the link's time.
        const int steady = row.steadyPerSecond * 8 * int(heartbeatInterval.count());
        QTimer stream;
        QObject::connect(&stream, &QTimer::timeout, &stream, [&] {
            if (sent < row.backlog + steady)
                service.session().push(message(prefix + QString::number(sent++)));
        });
        if (steady > 0)
            stream.start(std::chrono::milliseconds(1000 / (row.steadyPerSecond * timeScale)));

        beatsGone = 0;
        beats.start(beatEvery);
        const int expected = row.backlog + steady;
        // An ended session fails the row at once: its next one may not end the same way.
        const auto sessionEnded = [&] { return service.session().connectionCount() != connectionsBefore; };
        ASSERT_TRUE(processEventsUntil([&] { return acknowledged.size() == expected || sessionEnded(); }, 120000))
            << acknowledged.size() << " of " << expected << " acknowledged after " << beatsGone << " beats";
        ASSERT_FALSE(sessionEnded()) << "after " << beatsGone << " beats";
        beats.stop();
        stream.stop();

        // Longer than the two intervals in which a session that asks for more than progress
        // wants everything written to have left.
        EXPECT_GE(beatsGone, 3);
        EXPECT_EQ(acknowledgements, expected);
        EXPECT_EQ(service.session().connectionCount(), connectionsBefore);
        EXPECT_EQ(store->state().connection.kind(), ConnectionState::Case::online);
    }
}

} // namespace
} // namespace zav::test
