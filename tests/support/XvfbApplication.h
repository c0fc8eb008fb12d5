// A private X server and the application on it through xcb, for a whole test
// program that needs native windows (kelva_add_test ... APP none): the
// program adds one as a global GoogleTest environment.
//
//   ::testing::Environment *const g_environment =
//       ::testing::AddGlobalTestEnvironment(new XvfbApplication("x11-test"));
#pragma once

#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <memory>

class XvfbApplication : public ::testing::Environment
{
public:
    // name: the application's name, at most 15 characters.
    explicit XvfbApplication(const char *name) { std::snprintf(m_name, sizeof m_name, "%s", name); }

    void SetUp() override
    {
        ASSERT_TRUE(m_server.start()) << m_server.error().toStdString();
        qputenv("QT_QPA_PLATFORM", "xcb");
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
    void TearDown() override
    {
        m_app.reset();
        m_server.stop();
    }

private:
    XvfbServer m_server;
    int m_argc = 1;
    char m_name[16] = {};
    char *m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};
