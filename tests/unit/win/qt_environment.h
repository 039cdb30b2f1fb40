#pragma once
// The Qt application the window tests need, created once for the test binary.

#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "platform/win/automation.h"
#include "resources/resources.h"

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "unit_win";
        static char *argv[] = {name, nullptr};
        setenv("QT_NO_GLIB", "1", 1);
        if (!qApp)
            new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        registerResources();
        // A death test's child ends with exit(): it would leave its socket behind.
        if (!GTEST_FLAG_GET(internal_run_death_test).empty())
            return;
        ::unlink(channelPath().c_str());
        setenv("NORVANE_AUTOMATION", channelPath().c_str(), 1);
        startAutomation();
    }
    void TearDown() override { stopAutomation(); }

    static std::string channelPath() { return "/tmp/nvunit-" + std::to_string(::getpid()); }
};
