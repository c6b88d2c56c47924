/*
 * Picks the interface font through chooseFont, falling back to the desktop's general font, and
 * sets it for the whole application.
 */
#include "platform/Fonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace vqx {

FontChoice applyInterfaceFont(const QString& storedName, float storedSize, bool storedBold) {
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const FontChoice desktopChoice{desktop.family(), static_cast<float>(desktop.pointSizeF()),
                                   false};
    const FontChoice chosen =
        chooseFont(storedName, storedSize, storedBold, QFontDatabase::families(), desktopChoice);
    QFont f(chosen.name);
    // A size of zero or less keeps QFont's default point size.
    if (chosen.size > 0)
        f.setPointSizeF(chosen.size);
    f.setBold(chosen.bold);
    QApplication::setFont(f);
    return chosen;
}

} // namespace vqx
