/*
 * Makes a throwaway certificate and key by running openssl in a temporary folder, reads both into
 * memory and adds the certificate to the authorities in Qt's default TLS configuration. The
 * destructor puts the earlier default back. An object must therefore exist before the client
 * sockets that are to trust it are created, and nested objects must go in reverse order.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>

#include <stdexcept>

namespace zav::test {

// A self-signed certificate for 127.0.0.1, made with openssl for the test that holds it,
// with its key; while it exists, every TLS connection this process opens trusts it.
class LoopbackCertificate {
public:
    // The default is saved first and replaced last. If a step in between throws, the destructor
    // does not run, but nothing has been changed yet that it would have to undo.
    LoopbackCertificate() : m_clientDefault(QSslConfiguration::defaultConfiguration())
    {
        const QString certificatePath = m_folder.filePath(QStringLiteral("certificate.pem"));
        const QString keyPath = m_folder.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        // The key is written without a passphrase, so it can be read below without one. The
        // address also stands in the alternative names, as an IP entry, for clients to match
        // against the host they connect to.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", keyPath, "-out", certificatePath, "-days", "2", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1"});
        // The wait also fails when openssl cannot be started at all, not only after 30 seconds.
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
            openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make a certificate: " +
                                     openssl.readAllStandardError().toStdString());

        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath);
        QFile keyFile(keyPath);
        // An unreadable certificate file gives an empty list, which the count catches.
        if (certificates.size() != 1 || !keyFile.open(QIODevice::ReadOnly))
            throw std::runtime_error("the certificate made by openssl cannot be read");
        m_certificate = certificates.first();
        // The algorithm has to match the kind of key requested above; otherwise the key comes out
        // null.
        m_key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        if (m_key.isNull())
            throw std::runtime_error("the key made by openssl cannot be read");

        // Extends a copy, so the authorities trusted before remain.
        QSslConfiguration trusting = m_clientDefault;
        trusting.addCaCertificate(m_certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    // Any other change made to the default in the meantime is lost here.
    ~LoopbackCertificate() { QSslConfiguration::setDefaultConfiguration(m_clientDefault); }

    // A copy's destructor would put the old default back while the original still needs its own.
    LoopbackCertificate(const LoopbackCertificate&) = delete;
    LoopbackCertificate& operator=(const LoopbackCertificate&) = delete;

    // What a server presents.
    QSslConfiguration serverConfiguration() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_certificate);
        configuration.setPrivateKey(m_key);
        // The server asks its clients for no certificate.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        return configuration;
    }

private:
    QTemporaryDir m_folder;
    QSslConfiguration m_clientDefault;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

} // namespace zav::test
