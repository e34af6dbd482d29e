/*
 * Runs a separate writer process on a history database, kills it at a random moment, then reopens
 * the file and checks that what the writer had printed as stored reads back unchanged. The numbers
 * parsed from its output decide both when to kill and which messages to compare. The same file and
 * the same growing list of numbers serve all five rounds, so a round also covers the rows written
 * before earlier kills.
 */
#include "infrastructure/history/HistoryStore.h"
#include "tests/history/CrashWriterMessages.h"
#include "tests/history/HistoryTestSupport.h"

#include <QProcess>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <random>

namespace zav::test {
namespace {

// Reads the numbers the writer printed; a line cut short by the kill was never reported.
QList<qint64> reportedNumbers(const QByteArray& output)
{
    QList<qint64> numbers;
    // With no newline yet, lastIndexOf gives -1 and nothing is kept; with 12, newline, 34, only 12
    // counts.
    const qsizetype complete = output.lastIndexOf('\n') + 1;
    for (const QByteArray& line : output.left(complete).split('\n')) {
        if (!line.isEmpty())
            numbers.append(line.toLongLong());
    }
    return numbers;
}

TEST(HistoryDurability, EveryMessageReportedBeforeAKillIsStoredIntact)
{
    HistoryFolder folder;
    std::mt19937 random(std::random_device{}());
    QList<qint64> reported;

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const int target = std::uniform_int_distribution<int>(1, 150)(random);
        QProcess writer;
        writer.setProgram(QStringLiteral(ZAV_HISTORY_CRASH_WRITER));
        writer.setArguments({folder.databasePath(), QString::number(round * 1000000)});
        writer.start();
        ASSERT_TRUE(writer.waitForStarted());

        QByteArray output;
        while (reportedNumbers(output).size() < target) {
            ASSERT_TRUE(writer.waitForReadyRead(20000))
                << "writer stopped: " << writer.readAllStandardError().toStdString();
            output += writer.readAllStandardOutput();
        }
        // Somewhere inside a later merge.
        QThread::usleep(std::uniform_int_distribution<unsigned>(0, 4000)(random));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished());
        // Fails if the writer had already ended by itself, since the round would then have tested
        // no kill.
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
        // Numbers printed between the last read and the kill count as reported too.
        output += writer.readAllStandardOutput();
        const QList<qint64> thisRound = reportedNumbers(output);
        ASSERT_GE(thisRound.size(), target);
        reported += thisRound;

        HistoryStore store(crashWriterOwner, folder.databasePath());
        for (const qint64 number : reported) {
            const ChatMessage expected = crashWriterMessage(number);
            const std::optional<ChatMessage> stored = store.message(*expected.serverID);
            ASSERT_TRUE(stored.has_value()) << "message " << number << " was reported but is missing";
            EXPECT_EQ(*stored, expected) << "message " << number;
        }
        store.close();

        RawDatabase raw(folder.databasePath());
        EXPECT_EQ(raw.rows("PRAGMA integrity_check"), QStringList{"ok"});
        // More rows than numbers are allowed: the kill can fall after a row is stored but before
        // its number is printed.
        EXPECT_GE(raw.value("SELECT count(*) FROM messages").toLongLong(), reported.size());
    }
}

} // namespace
} // namespace zav::test
