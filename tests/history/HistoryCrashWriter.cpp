// Receives messages into a history file one after another, the way the application does
// before acknowledging them, and prints each message's number once it may be acknowledged,
// until it is killed. The durability test kills it at a random moment and checks that
// every printed message is in the file.

#include "infrastructure/history/DurableMessageReceiver.h"
#include "tests/history/CrashWriterMessages.h"
#include "tests/support/Await.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    using namespace zav;
    try {
        const auto store = test::await(HistoryStoreActor::open(test::crashWriterOwner, QString::fromLocal8Bit(argv[1])));
        const long long first = std::atoll(argv[2]);
        for (long long index = first;; ++index) {
            const PersistedMessage persisted = test::await(DurableMessageReceiver::persist(
                test::crashWriterWireMessage(index), test::crashWriterOwner, true, store));
            if (persisted.acknowledgement.messageID != *test::crashWriterMessage(index).serverID)
                return 3;
            std::fprintf(stdout, "%lld\n", index);
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
