// Where to click on Glyphpad to type a text: for each character, "Shift X Y" first when it
// needs shift, then "<name> X Y", the middle of its key in the keyboard window's pixels. Names
// of the other keys ("Back", "Clear", "Web", ...) are given with --key NAME.

#include "glyphpad/GlyphpadKeys.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace vqx::glyphpad;
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);
    auto print = [&](const QString& name, const GlyphKey& k) {
        out << name << ' ' << k.rect.center().x() << ' ' << k.rect.center().y() << '\n';
    };
    if (args.size() == 2 && args[0] == QLatin1String("--key")) {
        const GlyphKey* k = keyNamed(args[1]);
        if (!k)
            return 1;
        print(args[1], *k);
        return 0;
    }
    if (args.size() != 1)
        return 2;
    for (const QChar c : args[0]) {
        bool shift = false;
        const GlyphKey* k = keyFor(c, &shift);
        if (!k)
            return 1;
        if (shift)
            print(QStringLiteral("Shift"), *keyNamed(QStringLiteral("Shift")));
        print(c == QLatin1Char(' ') ? QStringLiteral("Space") : QString(c), *k);
    }
    return 0;
}
