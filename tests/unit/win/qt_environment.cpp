/*
 * Registers the shared QtEnvironment with GoogleTest during static initialization.
 */
#include "qt_environment.h"

static ::testing::Environment *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
