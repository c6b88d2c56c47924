#pragma once

namespace vqx {

// True only when the system reports that it has no network connection at all; false when it
// has one or cannot tell.
bool NoNetworkConnection();

} // namespace vqx
