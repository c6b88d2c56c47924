#pragma once

#include <QString>

#include <functional>

namespace vqx {

// What the internal browser and its pop-up windows read from the program. The switches are
// read live (at every page dialog, every new window, every request), so ticking a box in the
// main window takes effect at once.
struct BrowserOptions {
    QString blankPagePath; // DefPage.htm in the program directory
    QString stopPopsPath;  // StopPops.htm in the program directory
    std::function<bool()> allowMessages = [] { return false; }; // "Msgs"
    std::function<bool()> allowPopups = [] { return false; };   // "Pops"
    std::function<bool()> offline = [] { return false; };       // refuse the network
};

} // namespace vqx
