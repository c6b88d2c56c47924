#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // These tests need the real X server of their display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
