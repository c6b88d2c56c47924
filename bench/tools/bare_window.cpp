// The baseline of the start-up benchmark: a bare Qt main window with a handful of controls,
// started as a process of its own.

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    auto* canvas = new QWidget(&w);
    w.setCentralWidget(canvas);
    for (int i = 0; i < 10; ++i)
        new QPushButton(QStringLiteral("Button"), canvas);
    w.setWindowTitle(QStringLiteral("Bare window"));
    w.show();
    return app.exec();
}
