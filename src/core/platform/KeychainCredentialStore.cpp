/*
 * Reads, writes and removes secrets by turning asynchronous keychain jobs into blocking calls.
 * Each operation sets up a job, runs it through runJob and passes the outcome to checkFinished,
 * which throws on a time-out or an error. The local event loop keeps dispatching events meanwhile,
 * so other code on the thread can run during a call.
 */
#include "core/platform/KeychainCredentialStore.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// A job that did not finish in time deletes itself once it does, so a late reply never
// reaches a destroyed job.
struct JobDeleter
{
    // Points to a local of the calling method. That local must be declared before the unique_ptr:
    // it is then destroyed later and still readable when the deleter runs, also during an
    // exception.
    bool *finished;
    void operator()(QKeychain::Job *job) const
    {
        if (*finished)
            delete job;
        else
            job->setAutoDelete(true);
    }
};

// Runs the job to its end; false when it did not finish in time.
bool runJob(QKeychain::Job &job, int timeoutMs)
{
    // The callers read the error and the text after the job has finished, so it must not delete
    // itself yet.
    job.setAutoDelete(false);
    // Without a usable keychain the job fails instead of storing the secret unencrypted.
    job.setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    // With the loop as context, the connection ends when this function returns; a late finish
    // cannot touch the destroyed locals.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    job.start();
    // A job that finished within start has already called quit, which has no effect on a loop not
    // yet running; exec would then wait out the whole time-out.
    if (!finished) {
        timer.start(timeoutMs);
        loop.exec();
    }
    return finished;
}

[[noreturn]] void fail(const QString &detail)
{
    throw CredentialStoreException(QStringLiteral("无法访问系统凭据存储：") + detail);
}

// Reading and removing accept a missing key, so removing an absent key succeeds; writing does not.
void checkFinished(QKeychain::Job &job, bool finished, bool missingIsFine)
{
    if (!finished)
        fail(QStringLiteral("操作超时"));
    const QKeychain::Error error = job.error();
    if (error == QKeychain::NoError || (missingIsFine && error == QKeychain::EntryNotFound))
        return;
    fail(job.errorString());
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

std::optional<QString> KeychainCredentialStore::read(const QString &key)
{
    bool finished = false;
    std::unique_ptr<QKeychain::ReadPasswordJob, JobDeleter> job(new QKeychain::ReadPasswordJob(m_service),
                                                                JobDeleter{&finished});
    job->setKey(key);
    finished = runJob(*job, m_timeoutMs);
    checkFinished(*job, finished, true);
    if (job->error() == QKeychain::EntryNotFound)
        return std::nullopt;
    return job->textData();
}

void KeychainCredentialStore::write(const QString &key, const QString &secret)
{
    bool finished = false;
    std::unique_ptr<QKeychain::WritePasswordJob, JobDeleter> job(new QKeychain::WritePasswordJob(m_service),
                                                                 JobDeleter{&finished});
    job->setKey(key);
    job->setTextData(secret);
    finished = runJob(*job, m_timeoutMs);
    checkFinished(*job, finished, false);
}

void KeychainCredentialStore::remove(const QString &key)
{
    bool finished = false;
    std::unique_ptr<QKeychain::DeletePasswordJob, JobDeleter> job(new QKeychain::DeletePasswordJob(m_service),
                                                                  JobDeleter{&finished});
    job->setKey(key);
    finished = runJob(*job, m_timeoutMs);
    checkFinished(*job, finished, true);
}
