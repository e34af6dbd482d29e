#include "infrastructure/accounts/SessionTokenKeychain.h"

#include <QStringDecoder>

namespace zav {

namespace {

void requireUIN(quint64 uin)
{
    // Only 0 is refused here; the range of valid UINs is the callers' rule.
    if (uin == 0)
        throw SessionStoreError::invalidUIN();
}

std::optional<QString> strictUtf8(const QByteArray& data)
{
    // A leading byte-order mark is kept as a character, so the text is exactly the bytes;
    // stateless, so a sequence cut off at the end is an error rather than held back.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

SessionTokenKeychain::SessionTokenKeychain(QString service, std::shared_ptr<KeychainBackend> backend)
    : m_service(std::move(service))
    , m_backend(std::move(backend))
{
}

void SessionTokenKeychain::save(const QString& token, quint64 uin)
{
    if (token.isEmpty())
        throw SessionStoreError::invalidToken();
    requireUIN(uin);
    const QString account = accountName(uin);
    const QByteArray data = token.toUtf8();
    const qint32 updated = m_backend->update(m_service, account, data);
    if (updated == keychain_status::success)
        return;
    if (updated != keychain_status::itemNotFound)
        throw SessionStoreError::keychain(updated);
    const qint32 added = m_backend->add(m_service, account, data);
    if (added != keychain_status::success)
        throw SessionStoreError::keychain(added);
}

std::optional<QString> SessionTokenKeychain::token(quint64 uin)
{
    requireUIN(uin);
    const KeychainBackend::ReadResult result = m_backend->read(m_service, accountName(uin));
    if (result.status == keychain_status::itemNotFound)
        return std::nullopt;
    if (result.status != keychain_status::success)
        throw SessionStoreError::keychain(result.status);
    std::optional<QString> text = strictUtf8(result.data);
    if (!text || text->isEmpty())
        throw SessionStoreError::malformedValue();
    return text;
}

void SessionTokenKeychain::delete_(quint64 uin)
{
    requireUIN(uin);
    const qint32 status = m_backend->remove(m_service, accountName(uin));
    if (status != keychain_status::success && status != keychain_status::itemNotFound)
        throw SessionStoreError::keychain(status);
}

void SessionTokenKeychain::deleteIfMatches(quint64 uin, const QString& token)
{
    const std::optional<QString> stored = this->token(uin);
    // Exact comparison: a token is an opaque credential, not text to normalise.
    if (!stored || *stored != token)
        return;
    delete_(uin);
}

} // namespace zav
