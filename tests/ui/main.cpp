#include <QApplication>

#include "support/FailureRecap.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Widget tests run on the offscreen platform unless a display is chosen explicitly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    vqx::test::FailureRecap::install();
    return RUN_ALL_TESTS();
}
