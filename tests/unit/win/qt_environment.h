#pragma once
// The Qt application the window tests need, created once for the test binary.

#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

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
    }
};
