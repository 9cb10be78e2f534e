// Display modes and drives on the headless desktop.
#include <algorithm>
#include <string>

#include "platform/headless/headless_platform.h"

namespace plumet::platform {

namespace {

// Holds the model's screen: a mode from the offered list resizes it, and
// the release gives back the size it had.
class HeadlessDisplayModes final : public DisplayModeControl {
 public:
  // Records "create" here and "release" in the destructor, so the calls bracket the control's
  // life. calls_ refers to the platform's list, so the platform must outlive the control.
  HeadlessDisplayModes(std::vector<DisplayMode> modes, Size original, std::function<void(Size)> resize,
                       std::vector<std::string>& calls)
      : modes_(std::move(modes)), original_(original), resize_(std::move(resize)), calls_(calls) {
    calls_.push_back("create");
  }
  ~HeadlessDisplayModes() override {
    // Resizes back to original_ only while a mode is still set. After restoreDisplayMode, changed_
    // is false, so the screen is not resized a second time.
    if (changed_) resize_(original_);
    calls_.push_back("release");
  }
  HeadlessDisplayModes(const HeadlessDisplayModes&) = delete;
  HeadlessDisplayModes& operator=(const HeadlessDisplayModes&) = delete;

  bool setCooperativeLevel(WindowHandle, uint32_t flags) override {
    // Each call is recorded, whether or not it succeeds.
    calls_.push_back("cooperate " + std::to_string(flags));
    return true;
  }

  bool setDisplayMode(const DisplayMode& mode) override {
    calls_.push_back("set " + std::to_string(mode.width) + "x" + std::to_string(mode.height) + "x" +
                     std::to_string(mode.bitsPerPixel));
    // The call is recorded before the check. Only a mode equal to an offered one resizes the
    // screen; for example, 800x600x16 is accepted and 800x600x24 is not.
    if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) return false;
    resize_({mode.width, mode.height});
    changed_ = true;
    return true;
  }

  bool restoreDisplayMode() override {
    calls_.push_back("restore");
    resize_(original_);
    changed_ = false;
    return true;
  }

 private:
  std::vector<DisplayMode> modes_;
  Size original_;
  std::function<void(Size)> resize_;
  std::vector<std::string>& calls_;
  bool changed_ = false;
};

}  // namespace

std::unique_ptr<DisplayModeControl> HeadlessPlatform::createDisplayModeControl() {
  // An empty mode list means the screen cannot change mode. original is the screen size at the
  // moment the control is created.
  if (options_.displayModes.empty()) return nullptr;
  return std::make_unique<HeadlessDisplayModes>(
      options_.displayModes, options_.screen, [this](Size size) { setScreenSize(size); }, displayModeCalls_);
}

std::optional<IdentifyBlock> HeadlessPlatform::identifyDrive(int index) const {
  // Without drives from identifyDrivesWith, the machine's own drive is queried. With them, an
  // index outside the list or a nullopt entry answers nullopt.
  if (!drives_) return platform::identifyDrive(index);
  if (index < 0 || static_cast<size_t>(index) >= drives_->size()) return std::nullopt;
  return (*drives_)[static_cast<size_t>(index)];
}

}  // namespace plumet::platform
