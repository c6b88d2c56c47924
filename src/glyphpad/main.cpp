// Glyphpad: the on-screen keyboard that comes with Vellumark QX. Its one argument,
// "<*<tag>*>title", names the window it types into; without it, it is the free keyboard.

#include "app/KeyboardCompanion.h"
#include "glyphpad/GlyphpadWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Its windows are found, renamed and typed through by X11: it runs on X11 (XWayland too).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Glyphpad"));
    QApplication::setQuitOnLastWindowClosed(true);
    const vqx::KeyboardArgument argument =
        vqx::parseKeyboardArgument(QApplication::arguments().mid(1));
    vqx::glyphpad::GlyphpadWindow window(argument);
    window.show();
    return app.exec();
}
