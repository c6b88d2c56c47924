#pragma once

#include "platform/SecretStore.h"

#include <optional>

namespace vqx::test {

// What a fake desktop keyring holds; the test keeps it, the window owns the store over it.
struct FakeKeyring {
    std::optional<QString> secret;
    bool failing = false; // every call fails, as a keyring that cannot be reached
    int removes = 0;
};

class FakeSecretStore final : public SecretStore {
public:
    explicit FakeSecretStore(FakeKeyring& keyring) : k_(keyring) {}
    Status store(const QString& secret) override {
        if (k_.failing)
            return Status::failure(QStringLiteral("unreachable"));
        k_.secret = QString(secret.constData(), secret.size()); // a keyring keeps its own copy
        return Status();
    }
    Result<QString> read() override {
        if (k_.failing || !k_.secret)
            return Result<QString>::failure(QStringLiteral("no secret"));
        return Result<QString>(*k_.secret);
    }
    Status remove() override {
        if (k_.failing)
            return Status::failure(QStringLiteral("unreachable"));
        ++k_.removes;
        k_.secret.reset();
        return Status();
    }

private:
    FakeKeyring& k_;
};

} // namespace vqx::test
