// The desktop tests' main. Display-mode tests start the binary again as the
// watcher that gives the screen's mode back, as plumet does.
#include <gtest/gtest.h>

#include "platform/desktop/display_modes.h"

int main(int argc, char** argv) {
  if (const auto status = plumet::platform::desktop::runDisplayModeWatcher(argc, argv)) return *status;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
