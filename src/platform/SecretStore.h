#pragma once

#include "fs/Result.h"

#include <QString>

#include <memory>

namespace vqx {

// The one secret the desktop keeps for the program: the window password, while the option
// "Don't  Require -Vellumark- Password" is on.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Keeps the secret, replacing one kept before; fails where no keyring is available.
    virtual Status store(const QString& secret) = 0;
    // The kept secret; a failure when there is none or the keyring cannot be reached.
    virtual Result<QString> read() = 0;
    // Forgets the secret; having none is not a failure.
    virtual Status remove() = 0;
};

// The desktop keyring (Secret Service or KWallet), the entry keyed by the canonical
// application-data directory so that two stores never share a secret. Each call waits for
// the keyring in an event loop, so windows keep painting meanwhile.
std::unique_ptr<SecretStore> makeKeyringSecretStore(const QString& appDataDir);

} // namespace vqx
