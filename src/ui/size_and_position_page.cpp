// Size and Position: window size, custom size or percentage, alignment and
// custom position, keep ratio, and a preview of screen sizes.
#include <algorithm>
#include <array>

#include "ui/config_pages.h"

namespace plumet::ui {

namespace {

using package::Settings;
using platform::PropertySheet;

constexpr int64_t kPixelsMax = 65535;
constexpr int64_t kPercentMax = 100;
// A custom position above 100 means nothing relative to the screen.
constexpr int64_t kRelativeFallback = 50;
constexpr int64_t kRelativePosition = 10;
constexpr int64_t kInitialPreview = 3;
constexpr std::array<std::string_view, 8> kPreviewSizes = {"640x480",  "720x480",  "720x576",  "800x600",
                                                           "1024x768", "1152x864", "1280x720", "1280x1024"};

// confirm never reads this slider, so it only changes the text shown.
platform::SheetControl preview() {
  platform::SheetControl control;
  control.id = "preview";
  control.kind = platform::ControlKind::kSlider;
  control.caption = "Preview";
  control.minimum = 0;
  // The slider runs 0 to 7, one step per preview size, starting at kInitialPreview.
  control.maximum = kPreviewSizes.size() - 1;
  control.value = kInitialPreview;
  return control;
}

platform::SheetPage show(const Settings& settings, const ConfigSources&) {
  platform::SheetPage page{"Size and Position", {}};
  auto& controls = page.controls;
  controls.push_back(
      radioGroup("size", "Window Size",
                 {"Equals to the origin size of the movie", "Makes the projector window Full-Screen",
                  "Maximizes the projector window", "Custom fixed size, in pixels", "Percentage of desktop"},
                 settings.windowSize <= package::kSsPercent ? int64_t{settings.windowSize} : -1));
  controls.push_back(spin("width", "Width", settings.customWidth, 1, kPixelsMax));
  controls.push_back(spin("height", "Height", settings.customHeight, 1, kPixelsMax));
  // The percentage shares customHeight with the custom height; confirm writes it back only when
  // Percentage of desktop is chosen.
  controls.push_back(spin("percent", "Percentage", settings.customHeight, 1, kPercentMax));
  controls.push_back(
      dropDown("alignment", "Alignment",
               {"Top Left", "Top Center", "Top Right", "Center Left", "Screen Center", "Center Right", "Bottom Left",
                "Bottom Center", "Bottom Right", "Custom: Absolute position", "Custom: Relative about screen"},
               settings.position <= kRelativePosition ? int64_t{settings.position} : -1));
  controls.push_back(spin("left", "Left", settings.customX, 0, kPixelsMax));
  controls.push_back(spin("top", "Top", settings.customY, 0, kPixelsMax));
  controls.push_back(checkBox("keepRatio", "Keep ratio while resizing", settings.keepRatio != 0));
  controls.push_back(preview());
  return page;
}

uint16_t spinValue(const PropertySheet& sheet, std::string_view id) {
  // The spin ranges stop at 65535, so the narrowing cast keeps every value the spins allow.
  return static_cast<uint16_t>(valueOf(sheet, id));
}

void confirm(const PropertySheet& sheet, Settings& settings) {
  // The size is read first because the following branch decides on the possibly updated
  // windowSize: width and height are copied only for the custom size, the percentage only for the
  // percent size, and other sizes leave them alone.
  if (const int64_t size = valueOf(sheet, "size"); size >= 0) settings.windowSize = static_cast<uint32_t>(size);
  if (settings.windowSize == package::kSsCustomized) {
    settings.customWidth = spinValue(sheet, "width");
    settings.customHeight = spinValue(sheet, "height");
  } else if (settings.windowSize == package::kSsPercent) {
    settings.customHeight = spinValue(sheet, "percent");
  }
  if (const int64_t alignment = valueOf(sheet, "alignment"); alignment >= 0)
    settings.position = static_cast<uint32_t>(alignment);
  // Left and Top are stored only for the two custom positions; other alignments keep the old
  // coordinates.
  if (settings.position == package::kAsCustom || settings.position == kRelativePosition) {
    settings.customX = spinValue(sheet, "left");
    settings.customY = spinValue(sheet, "top");
  }
  // Any non-zero value keeps the ratio; an unchanged one stays as it was.
  if (isChecked(sheet, "keepRatio") != (settings.keepRatio != 0)) settings.keepRatio = isChecked(sheet, "keepRatio");
}

// Left and Top take screen pixels from the screen's edge (0), or percents
// of the screen for the relative position.
void alignmentChanged(PropertySheet& sheet) {
  // Read from the sheet, not the settings, so the bounds follow the entry selected before
  // confirming.
  const int64_t alignment = valueOf(sheet, "alignment");
  const bool relative = alignment == kRelativePosition;
  for (const std::string_view id : {"left", "top"}) {
    platform::SheetControl* control = sheet.find(id);
    // The spins are enabled from kAsCustom upward, so only the custom alignments take coordinates.
    control->enabled = alignment >= package::kAsCustom;
    control->minimum = relative ? 1 : 0;
    control->maximum = relative ? kPercentMax : kPixelsMax;
    // Switching to relative with a pixel value above 100 resets it to 50, so 300 becomes 50; the
    // next line lifts 0 to the relative minimum of 1.
    if (control->value > control->maximum) control->value = kRelativeFallback;
    control->value = std::max(control->value, control->minimum);
  }
}

void changed(PropertySheet& sheet, std::string_view id, const ConfigSources&) {
  if (concerns(id, "alignment")) alignmentChanged(sheet);
  if (concerns(id, "preview")) {
    platform::SheetControl* slider = sheet.find("preview");
    // The slider's value indexes the preview sizes, so value 3 shows 800x600.
    slider->text = kPreviewSizes[static_cast<size_t>(slider->value)];
  }
}

}  // namespace

const ConfigPage kSizeAndPositionPage{show, confirm, changed};

}  // namespace plumet::ui
