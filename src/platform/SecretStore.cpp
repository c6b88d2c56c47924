/*
 * Keeps one secret in the desktop keyring through QtKeychain. Each of store, read and remove
 * builds a job on the stack, gives it the entry's key, and runs it to the end before returning, so
 * the answer is ready when the call returns.
 */
#include "platform/SecretStore.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <qt6keychain/keychain.h>

namespace vqx {

namespace {

const QString kService = QStringLiteral("Vellumark QX");

class KeyringSecretStore final : public SecretStore {
public:
    explicit KeyringSecretStore(QString key) : key_(std::move(key)) {}

    Status store(const QString& secret) override {
        QKeychain::WritePasswordJob job(kService);
        prepare(job);
        job.setTextData(secret);
        return run(job);
    }

    Result<QString> read() override {
        QKeychain::ReadPasswordJob job(kService);
        prepare(job);
        if (const Status s = run(job); !s)
            return Result<QString>::failure(s.error());
        return Result<QString>(job.textData());
    }

    Status remove() override {
        QKeychain::DeletePasswordJob job(kService);
        prepare(job);
        const Status s = run(job);
        // The keyring reports a missing entry as an error, so removing an entry that is not there
        // counts as success.
        if (!s && job.error() == QKeychain::EntryNotFound)
            return Status();
        return s;
    }

private:
    void prepare(QKeychain::Job& job) const {
        job.setAutoDelete(false);       // owned here
        job.setInsecureFallback(false); // never a file in clear
        job.setKey(key_);
    }
    // Starts the job and waits for it; the loop leaves user input for later.
    static Status run(QKeychain::Job& job) {
        QEventLoop loop;
        bool done = false;
        // The job may finish inside start(). Without `done`, exec would wait for a finished signal
        // that was already sent, because a quit() before exec is not kept.
        QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
            done = true;
            loop.quit();
        });
        job.start();
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (job.error() != QKeychain::NoError)
            return Status::failure(job.errorString());
        return Status();
    }

    const QString key_;
};

} // namespace

std::unique_ptr<SecretStore> makeKeyringSecretStore(const QString& appDataDir) {
    // canonicalFilePath is empty for a path that does not exist, so the absolute path is used
    // instead. cleanPath drops doubled and trailing separators, so different spellings of one
    // directory give the same key.
    const QString canonical = QFileInfo(appDataDir).canonicalFilePath();
    return std::make_unique<KeyringSecretStore>(QDir::cleanPath(
        canonical.isEmpty() ? QFileInfo(appDataDir).absoluteFilePath() : canonical));
}

} // namespace vqx
