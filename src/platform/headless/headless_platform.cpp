#include "platform/headless/headless_platform.h"

#include <memory>

namespace plumet::platform {

HeadlessPlatform::HeadlessPlatform(HeadlessOptions options) : options_(std::move(options)) {
  if (options_.hasMixer) speakerMuted_ = false;
  cursor_ = {options_.screen.width / 2, options_.screen.height / 2};
}

// The media devices close before the windows they notify go.
HeadlessPlatform::~HeadlessPlatform() {
  media_.reset();
}

MediaService& HeadlessPlatform::media() {
  if (!media_) media_ = std::make_unique<MediaService>(*this, *this, options_.media);
  return *media_;
}

}  // namespace plumet::platform
