/*
 * Sets the offline flag to 0 or -1; both calls always return true.
 */
#include "app/AppState.h"

namespace vqx {

bool GoOnline(AppState& state) {
    state.offline = 0;
    return true;
}

bool GoOffline(AppState& state) {
    state.offline = -1;
    return true;
}

} // namespace vqx
