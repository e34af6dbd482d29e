/*
 * Carries out keychain calls as QtKeychain jobs on one private thread and makes them look
 * synchronous. Each operation gives run a small function that builds its job; run posts it to the
 * keychain thread, starts the job there and waits on a future that the job's finished handler
 * fills. All callers share one KeychainThread, created on first use. Because the caller blocks, no
 * operation may be called from the keychain thread itself: the posted work could never start.
 */
#include "infrastructure/accounts/SecretServiceKeychain.h"

#include <QObject>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <future>
#include <memory>

namespace zav {

// Job errors are cast straight to status codes, so the build must stop if the two numberings ever
// differ.
static_assert(keychain_status::success == QKeychain::NoError);
static_assert(keychain_status::itemNotFound == QKeychain::EntryNotFound);
static_assert(keychain_status::couldNotDelete == QKeychain::CouldNotDeleteEntry);
static_assert(keychain_status::accessDeniedByUser == QKeychain::AccessDeniedByUser);
static_assert(keychain_status::accessDenied == QKeychain::AccessDenied);
static_assert(keychain_status::noBackendAvailable == QKeychain::NoBackendAvailable);
static_assert(keychain_status::notImplemented == QKeychain::NotImplemented);
static_assert(keychain_status::otherError == QKeychain::OtherError);

namespace {

// The one thread on which this process talks to the Secret Service. It runs until the
// process ends.
class KeychainThread {
public:
    KeychainThread()
    {
        m_thread.setObjectName(QStringLiteral("keychain"));
        // Functions posted to this object run on the thread it belongs to, which is how run gets
        // its work across.
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }

    ~KeychainThread()
    {
        // quit only ends the event loop; wait must follow, because destroying a QThread that is
        // still running is fatal.
        m_thread.quit();
        m_thread.wait();
    }

    KeychainThread(const KeychainThread&) = delete;
    KeychainThread& operator=(const KeychainThread&) = delete;

    // Creates a job on the keychain thread with make(), runs it, and blocks until it has
    // finished; returns its status and, for a read, its data.
    template <class MakeJob>
    KeychainBackend::ReadResult run(MakeJob make)
    {
        // A promise cannot be copied, so the posted function and the finished handler share it by
        // pointer.
        auto promise = std::make_shared<std::promise<KeychainBackend::ReadResult>>();
        std::future<KeychainBackend::ReadResult> result = promise->get_future();
        QMetaObject::invokeMethod(
            &m_context,
            [promise, make] {
                QKeychain::Job* job = make();
                // The finished handler disposes of the job itself, once its error and data have
                // been read.
                job->setAutoDelete(false);
                job->setInsecureFallback(false);
                QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* finished) {
                    KeychainBackend::ReadResult outcome;
                    outcome.status = static_cast<qint32>(finished->error());
                    if (outcome.status == keychain_status::success) {
                        // Only a read job carries data; after a write or a delete the cast gives
                        // null and the data stays empty.
                        if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                            outcome.data = reading->binaryData();
                    }
                    promise->set_value(std::move(outcome));
                    // Deletion waits for the event loop, since the job is still emitting its
                    // finished signal here.
                    finished->deleteLater();
                });
                job->start();
            },
            Qt::QueuedConnection);
        return result.get();
    }

private:
    QThread m_thread;
    QObject m_context;
};

KeychainThread& keychainThread()
{
    // Built once even if several threads arrive together, since C++ guards the initialisation of
    // local statics.
    static KeychainThread thread;
    return thread;
}

KeychainBackend::ReadResult readItem(const QString& service, const QString& account)
{
    return keychainThread().run([service, account] {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
    });
}

qint32 writeItem(const QString& service, const QString& account, const QByteArray& data)
{
    return keychainThread()
        .run([service, account, data] {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(account);
            job->setBinaryData(data);
            return job;
        })
        .status;
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain()
{
    keychainThread();
}

qint32 SecretServiceKeychain::update(const QString& service, const QString& account, const QByteArray& data)
{
    // The Secret Service only offers "store", which also creates; look first so that a
    // missing item is reported as such.
    const ReadResult existing = readItem(service, account);
    // Any failed look-up ends the update before the write. With accessDenied (4) the caller gets
    // 4, not itemNotFound, and so does not go on to add the item.
    if (existing.status != keychain_status::success)
        return existing.status;
    return writeItem(service, account, data);
}

qint32 SecretServiceKeychain::add(const QString& service, const QString& account, const QByteArray& data)
{
    // This is the same store call that update ends with, made without looking first.
    return writeItem(service, account, data);
}

KeychainBackend::ReadResult SecretServiceKeychain::read(const QString& service, const QString& account)
{
    return readItem(service, account);
}

qint32 SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    return keychainThread()
        .run([service, account] {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(account);
            return job;
        })
        .status;
}

} // namespace zav
