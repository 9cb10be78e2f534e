#include "platform/headless/headless_platform.h"

namespace plumet::platform {

HeadlessPlatform::HeadlessPlatform(HeadlessOptions options) : options_(std::move(options)) {
  if (options_.hasMixer) speakerMuted_ = false;
  cursor_ = {options_.screen.width / 2, options_.screen.height / 2};
}

HeadlessPlatform::~HeadlessPlatform() = default;

}  // namespace plumet::platform
