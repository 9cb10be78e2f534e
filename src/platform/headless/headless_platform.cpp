#include "platform/headless/headless_platform.h"

#include <cstdio>

namespace plumet::platform {

int HeadlessPlatform::messageBox(std::string_view text, std::string_view caption, unsigned style) {
  messageBoxes_.push_back({std::string(text), std::string(caption), style});
  if (!quiet_) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
  return kIdOk;
}

}  // namespace plumet::platform
