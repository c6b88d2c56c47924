#include "app/KeyboardCompanion.h"

#include "app/AppState.h"

namespace vqx {

// Placeholders until the keyboard program lands: callers are wired already.
void ShowKeyboardCompanion(AppState&, const QString&) {}
void CloseKeyboardWindow(AppState&, const QString&) {}

} // namespace vqx
