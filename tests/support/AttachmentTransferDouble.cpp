/*
 * Plays the server's half of attachment transfers on top of the session double. Envelopes the
 * session receives go through answer(), which picks the reply by payload and pushes it back over
 * the same session. Uploads are kept by server id, and a begin creates the entry that later chunks
 * fill and a commit reads. Downloads come from a separate table filled by serve(), so uploaded
 * bytes cannot be fetched until a test serves them.
 */
#include "tests/support/AttachmentTransferDouble.h"

#include <QCryptographicHash>

namespace zav::test {

namespace {

std::string toStd(const QString& text)
{
    return text.toStdString();
}

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

QByteArray fromBytes(const std::string& bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

AttachmentTransferDouble::AttachmentTransferDouble(SessionServiceDouble& session) : m_session(session)
{
    // The connection ends with this object, but the session is held by reference and has to
    // outlive it.
    connect(&m_session, &SessionServiceDouble::envelopeReceived, this, &AttachmentTransferDouble::answer);
}

wire::Envelope AttachmentTransferDouble::resultEvent(const Result& result)
{
    wire::Envelope envelope;
    envelope.set_protocol_version(1);
    wire::AttachmentResult* answer = envelope.mutable_attachment_result();
    wire::AttachmentDescriptor* descriptor = answer->mutable_descriptor();
    descriptor->set_attachment_id(toStd(result.attachmentID));
    descriptor->set_kind(wire::ATTACHMENT_KIND_FILE);
    descriptor->set_byte_length(result.byteLength);
    descriptor->set_sha256(result.sha256.toStdString());
    descriptor->set_unavailable(result.unavailable);
    answer->set_next_offset(result.nextOffset);
    answer->set_data(result.data.toStdString());
    answer->set_message_id(toStd(result.messageID));
    answer->set_client_message_id(toStd(result.clientMessageID));
    answer->set_cancelled(result.cancelled);
    return envelope;
}

void AttachmentTransferDouble::serve(const QString& attachmentID, QByteArray bytes, qsizetype chunkBytes)
{
    m_served.insert(attachmentID, Served{std::move(bytes), chunkBytes});
}

// Cuts one chunk from the served bytes, while the length and the digest describe the whole
// attachment. With 100000 bytes in chunks of 49152, offsets 0, 49152 and 98304 give 49152, 49152
// and 1696 bytes. At offset 100000 the data is empty and the next offset stays 100000.
AttachmentTransferDouble::Result AttachmentTransferDouble::fetched(const QString& attachmentID, quint64 offset) const
{
    const Served served = m_served.value(attachmentID);
    Result result;
    result.attachmentID = attachmentID;
    result.data = served.bytes.mid(qsizetype(offset), served.chunkBytes);
    result.nextOffset = offset + quint64(result.data.size());
    result.byteLength = quint64(served.bytes.size());
    result.sha256 = QCryptographicHash::hash(served.bytes, QCryptographicHash::Sha256);
    return result;
}

void AttachmentTransferDouble::answer(const RecordedEnvelope& recorded)
{
    if (!m_answers || !recorded.parsed)
        return;
    const wire::Envelope& envelope = recorded.envelope;
    switch (envelope.payload_case()) {
    case wire::Envelope::kAttachmentBegin: {
        const wire::AttachmentBegin& begin = envelope.attachment_begin();
        const QString clientMessageID = fromStd(begin.client_message_id());
        // A begin repeated with the same client message id finds the id it got before, so its
        // answer names the bytes already held and the client can resume. The descriptor of the
        // first begin is the one kept.
        QString id = m_idsByClientMessage.value(clientMessageID);
        if (id.isEmpty()) {
            id = QStringLiteral("att-%1").arg(m_uploads.size() + 1);
            m_idsByClientMessage.insert(clientMessageID, id);
            m_uploads.insert(id, Upload{clientMessageID, begin.descriptor(), {}});
        }
        Result result;
        result.attachmentID = id;
        result.clientMessageID = clientMessageID;
        result.nextOffset = quint64(m_uploads.value(id).bytes.size());
        m_session.push(resultEvent(result));
        return;
    }
    case wire::Envelope::kAttachmentChunk: {
        // A negative budget means no limit. With a budget of 2, two chunks are kept and answered;
        // the third is neither stored nor answered, though begins, commits and fetches still are.
        if (m_chunkBudget == 0)
            return;
        if (m_chunkBudget > 0)
            --m_chunkBudget;
        const wire::AttachmentChunk& chunk = envelope.attachment_chunk();
        const QString id = fromStd(chunk.attachment_id());
        Upload& upload = m_uploads[id];
        // A chunk at another offset is dropped, yet still answered with the size held: with 100
        // bytes here, a chunk at offset 50 changes nothing and the answer says to go on from 100.
        if (chunk.offset() == quint64(upload.bytes.size()))
            upload.bytes.append(fromBytes(chunk.data()));
        Result result;
        result.attachmentID = id;
        result.nextOffset = quint64(upload.bytes.size());
        m_session.push(resultEvent(result));
        return;
    }
    case wire::Envelope::kAttachmentCommit: {
        const QString id = fromStd(envelope.attachment_commit().attachment_id());
        const Upload upload = m_uploads.value(id);
        wire::Envelope answer;
        answer.set_protocol_version(1);
        wire::AttachmentResult* result = answer.mutable_attachment_result();
        *result->mutable_descriptor() = upload.descriptor;
        // Set after the copy above, which would otherwise overwrite it with whatever the client
        // put in its descriptor.
        result->mutable_descriptor()->set_attachment_id(toStd(id));
        result->mutable_descriptor()->set_accepted_unix_milliseconds(1700000000000);
        result->set_next_offset(quint64(upload.bytes.size()));
        result->set_message_id(toStd(messageIDFor(id)));
        result->set_client_message_id(toStd(upload.clientMessageID));
        m_session.push(answer);
        return;
    }
    case wire::Envelope::kAttachmentFetch: {
        const wire::AttachmentFetch& fetch = envelope.attachment_fetch();
        const QString id = fromStd(fetch.attachment_id());
        // A fetch answer set by the test wins even for served attachments. Without one, a fetch of
        // an id that was not served gets no reply at all.
        if (!m_served.contains(id) && !m_fetchAnswer)
            return;
        m_session.push(resultEvent(m_fetchAnswer ? m_fetchAnswer(id, fetch.offset()) : fetched(id, fetch.offset())));
        return;
    }
    default:
        return;
    }
}

} // namespace zav::test

#include "moc_AttachmentTransferDouble.cpp"
