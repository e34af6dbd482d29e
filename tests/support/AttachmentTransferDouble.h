#pragma once

#include "tests/support/SessionServiceDouble.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace zav::test {

// The attachment side of the session double: it runs the server's half of uploads and
// downloads over the latest session connection, the way the service does, and each test
// scripts what it needs on top.
//
// Uploads: a begin is answered with the attachment's server id and the offset the server
// holds (0 the first time, the bytes received so far after a reconnect); each chunk that
// continues the held bytes is kept and answered with the new offset; a commit is answered
// with the message id and the final descriptor. Downloads: each fetch of a served
// attachment is answered with the chunk from that offset.
class AttachmentTransferDouble : public QObject {
    Q_OBJECT
public:
    explicit AttachmentTransferDouble(SessionServiceDouble& session);

    // A result as the server sends it.
    struct Result {
        QString attachmentID;
        quint64 nextOffset = 0;
        QByteArray data;
        QString messageID;
        QString clientMessageID;
        bool cancelled = false;
        bool unavailable = false;
        quint64 byteLength = 0;
        QByteArray sha256;
    };
    static wire::Envelope resultEvent(const Result& result);
    void push(const Result& result) { m_session.push(resultEvent(result)); }

    // When false, commands are only recorded; the test pushes the results itself.
    void setAnswers(bool answers) { m_answers = answers; }
    // Stops answering (as if the connection stalled) once this many chunks were taken.
    void stopAnsweringAfterChunks(int count) { m_chunkBudget = count; }

    // What the server holds of each upload, by server attachment id.
    QByteArray uploaded(const QString& attachmentID) const { return m_uploads.value(attachmentID).bytes; }
    // The server id given to the upload that this client message id began.
    QString attachmentIDFor(const QString& clientMessageID) const { return m_idsByClientMessage.value(clientMessageID); }
    static QString messageIDFor(const QString& attachmentID) { return QStringLiteral("msg-") + attachmentID; }

    // An attachment the server hands out in chunks of chunkBytes.
    void serve(const QString& attachmentID, QByteArray bytes, qsizetype chunkBytes = 49152);
    // Replaces the answer to each fetch; the default answers from the served bytes.
    void setFetchAnswer(std::function<Result(const QString& attachmentID, quint64 offset)> answer)
    {
        m_fetchAnswer = std::move(answer);
    }

    // Answers one recorded command as if it had just arrived.
    void answer(const RecordedEnvelope& envelope);

private:
    struct Upload {
        QString clientMessageID;
        wire::AttachmentDescriptor descriptor;
        QByteArray bytes;
    };
    struct Served {
        QByteArray bytes;
        qsizetype chunkBytes = 0;
    };

    Result fetched(const QString& attachmentID, quint64 offset) const;

    SessionServiceDouble& m_session;
    bool m_answers = true;
    int m_chunkBudget = -1;
    QHash<QString, Upload> m_uploads;
    QHash<QString, QString> m_idsByClientMessage;
    QHash<QString, Served> m_served;
    std::function<Result(const QString&, quint64)> m_fetchAnswer;
};

} // namespace zav::test
