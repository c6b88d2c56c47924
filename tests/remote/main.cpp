/*
 * Runs every test under one QApplication, with failed checks repeated at the end.
 */
#include <QApplication>

#include "support/FailureRecap.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vqx::test::FailureRecap::install();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
