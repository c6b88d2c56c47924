#pragma once

#include "app/Startup.h"

namespace vqx {

// Chooses the interface font from the installed families and makes it the application font.
FontChoice applyInterfaceFont(const QString& storedName, float storedSize, bool storedBold);

} // namespace vqx
