#include <QApplication>

#include "support/FailureRecap.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // These tests need the real X server of their display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    vqx::test::FailureRecap::install();
    return RUN_ALL_TESTS();
}
