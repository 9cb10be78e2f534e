// Desktop tests need a display (the test command starts Xvfb); without one
// they skip with one line instead of failing.
#pragma once

#include <gtest/gtest.h>

#include "platform/desktop/display.h"

#define PLUMET_REQUIRE_DISPLAY()                                                           \
  do {                                                                                     \
    if (!::plumet::platform::desktop::openDisplay()) GTEST_SKIP() << "no display to open"; \
  } while (false)
