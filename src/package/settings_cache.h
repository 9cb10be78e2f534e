// Loading the project records at start-up: the settings from the per-user
// cache when its fingerprint matches the projector's "CS", else from "ST"
// (then written back to the cache); the mask list; the movie record.
#pragma once

#include "package/application_package.h"
#include "package/settings.h"
#include "platform/profile_store.h"

namespace plumet::package {

struct ProjectRecords {
  Settings settings;
  MovieRecord movie;
};

// store may be null (no profile store could be named): settings then come
// from "ST" every time.
ProjectRecords loadProjectRecords(ApplicationPackage& package, platform::ProfileStore* store);

// Writes the settings stream to the cache ("Settings"/"Options").
bool storeSettings(platform::ProfileStore& store, const Settings& settings);

}  // namespace plumet::package
