// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>

#include "support/TestHome.h"
#include "support/TestUser.h"
#include "support/XServer.h"

// The delegate's windows live on an X server of this test program's own, with a window manager.
int main(int argc, char** argv) {
    tavelo::test::becomeTestUser({TAVELO_SOURCE_DIR, TAVELO_BUILD_DIR});
    ::testing::InitGoogleTest(&argc, argv);
    const tavelo::test::TestHome home;
    tavelo::test::XServer x({.windowManager = "openbox"});
    qputenv("DISPLAY", QByteArray::fromStdString(x.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
