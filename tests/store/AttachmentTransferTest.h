#pragma once

#include "app/store/StagingFolder.h"
#include "tests/store/RealServiceStoreTest.h"
#include "tests/support/AttachmentTransferDouble.h"
#include "tests/support/TemporaryHome.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace zav::test {

// The most bytes the service moves in one attachment chunk.
inline constexpr qint64 chunk = 49152;

// A signed-in store on the service double, with the server's half of attachment transfers
// and files to send from a folder of the test's own. Each test has a home folder of its own:
// uploads staged by another test would otherwise be rebuilt and resumed at every sign-in.
class AttachmentTransferTest : public RealServiceStoreTest {
protected:
    TemporaryHome home;

    // A file of this many bytes, each byte a function of its offset so misplaced chunks show.
    QUrl writeFile(const QString& name, qint64 size)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(patternBytes(size));
        return QUrl::fromLocalFile(path);
    }

    static QByteArray patternBytes(qint64 size)
    {
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        for (qsizetype index = 0; index < bytes.size(); ++index)
            bytes[index] = char((index * 7 + index / 251) & 0xff);
        return bytes;
    }

    static QByteArray sha256(const QByteArray& bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    }

    static QString stagingFolder() { return staging::directory(aliceUIN, false); }
    static bool isStaged(const QString& clientMessageID)
    {
        return QFile::exists(stagingFolder() + u'/' + clientMessageID + QStringLiteral(".bin")) ||
               QFile::exists(stagingFolder() + u'/' + clientMessageID + QStringLiteral(".json"));
    }

    // Pushes the envelope, then a sessions list as a fence, and runs until the store has
    // handled both and the double has received what the store sent meanwhile: whatever the
    // envelope caused has happened by then.
    void settle(const wire::Envelope& envelope)
    {
        const QString fence = QStringLiteral("fence-%1").arg(++fences);
        wire::Envelope marker;
        marker.set_protocol_version(1);
        wire::SessionInfo* info = marker.mutable_session_list_event()->add_sessions();
        info->set_session_id(fence.toStdString());
        info->set_client_name("Murvale");
        info->set_created_unix_milliseconds(1700000000000);
        info->set_expires_unix_milliseconds(1800000000000);
        info->set_last_seen_unix_milliseconds(1700000000000);
        service.session().push(envelope);
        service.session().push(marker);
        EXPECT_TRUE(processEventsUntil([&] {
            return store->state().sessions.size() == 1 && store->state().sessions.first().id == fence;
        })) << "the envelope's handling did not end";
        EXPECT_TRUE(waitForCommandsSentSoFar(*store, service.session()));
    }

    std::optional<ChatMessage> shownMessage(const QString& id) const
    {
        const QList<Conversations::Position> positions = store->state().conversations.positionsOfID(id);
        if (positions.isEmpty())
            return std::nullopt;
        return store->state().conversations.at(positions.first());
    }

    // Waits until the double has received this many commands of the kind.
    bool waitForCommands(wire::Envelope::PayloadCase payloadCase, qsizetype count)
    {
        return processEventsUntil([&] { return commands(payloadCase).size() >= count; });
    }

    QTemporaryDir files;
    AttachmentTransferDouble transfers{service.session()};
    int fences = 0;
};

} // namespace zav::test
