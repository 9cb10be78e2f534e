// The deterministic in-process backend used by tests, servers and CI.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace plumet::platform {

struct RecordedMessageBox {
  std::string text;
  std::string caption;
  unsigned style = 0;
};

class HeadlessPlatform final : public Platform {
 public:
  // Every message box is recorded, printed to standard error (unless quiet)
  // and answered with OK.
  explicit HeadlessPlatform(bool quiet = false) : quiet_(quiet) {}
  int messageBox(std::string_view text, std::string_view caption, unsigned style) override;
  const std::vector<RecordedMessageBox>& messageBoxes() const { return messageBoxes_; }

 private:
  bool quiet_;
  std::vector<RecordedMessageBox> messageBoxes_;
};

}  // namespace plumet::platform
