// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/TestHome.h"
#include "support/TestUser.h"

// Some backends run on the Qt event loop; the tests pump it themselves.
int main(int argc, char** argv) {
    tavelo::test::becomeTestUser({TAVELO_SOURCE_DIR, TAVELO_BUILD_DIR});
    ::testing::InitGoogleTest(&argc, argv);
    const tavelo::test::TestHome home;
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
