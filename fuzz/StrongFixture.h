#pragma once

// The fixed store the strong-form targets and their seed files share: a store key of the bytes
// 1..32 and a store id of the bytes 0xA0..0xAF. The seeds in corpus/strong_links/ are sealed
// under it (encodeStrongLinks with this key and id).
#include "crypto/StrongKey.h"

#include <cstring>

namespace vqx::fuzz {

inline SecretBytes fixedStoreKey() {
    SecretBytes key(kStoreKeySize);
    if (unsigned char* k = key.writable())
        for (int i = 0; i < kStoreKeySize; ++i)
            k[i] = static_cast<unsigned char>(i + 1);
    key.seal();
    return key;
}

inline KeyFileInfo fixedStore() {
    KeyFileInfo info;
    info.version = 1;
    for (int i = 0; i < KeyFileInfo::kStoreIdSize; ++i)
        info.storeId[size_t(i)] = static_cast<unsigned char>(0xA0 + i);
    return info;
}

} // namespace vqx::fuzz
