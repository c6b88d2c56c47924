#include <QApplication>

#include "support/FailureRecap.h"

#include <gtest/gtest.h>

#include <unistd.h>

int main(int argc, char** argv) {
    // The engine's sandbox refuses to start as root; only a test run by root may turn it off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // No GPU under a virtual X server; names of test sites (*.test) go to the tests' servers.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --host-resolver-rules=\"MAP *.test 127.0.0.1\"");
    ::testing::InitGoogleTest(&argc, argv);
    vqx::test::FailureRecap::install();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
