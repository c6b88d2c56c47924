#include "ui/main/Form11.h"

#include "app/AppState.h"

#include <QCloseEvent>

namespace vqx {

Form11::Form11(AppState& state, QWidget* parent) : QMainWindow(parent), state_(state) {
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QStringLiteral("Vellumark QX"));
    resize(630, 472); // 9450 x 7080 twips
}

void Form11::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void Form11::Form_Unload() {
    state_.settings.MsgFlags = state_.messages.MsgFlags;
    const Status s = state_.settings.writeFile(state_.paths.settingsFile);
    if (!s)
        qWarning("Cannot write the settings: %s", qPrintable(s.error()));
}

} // namespace vqx
