// The configuration sheet: five pages through which the end user edits the
// window's settings. Confirming stores the edited record for the user, so
// the choice outlives the run; cancelling changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/settings.h"
#include "platform/platform.h"
#include "platform/profile_store.h"

namespace plumet::ui {

inline constexpr std::string_view kConfigTitle = "Configuration";

// What the pages offer beyond the record: the masks the application carries
// and the folder holding their files.
struct ConfigSources {
  std::vector<std::string> maskNames;
  std::string runFolder;
};

// The sheet as it opens on these settings, its rules attached.
platform::PropertySheet configSheet(const package::Settings& settings, const ConfigSources& sources);

// Every page copies its own fields from the sheet into settings; a field
// whose choice is not selected (the custom size while another size is)
// keeps its value.
void confirmConfigSheet(const platform::PropertySheet& sheet, package::Settings& settings);

// Shows the sheet; on confirmation the settings take its values and are
// written to the store when there is one. True when confirmed.
bool configure(platform::Platform& platform, platform::WindowHandle owner, package::Settings& settings,
               const ConfigSources& sources, platform::ProfileStore* store);

// The colour button's text and the colour that text is drawn in.
std::string colourText(uint32_t colour);
uint32_t contrastColour(uint32_t colour);

}  // namespace plumet::ui
