// The reading operations over a running projector: packed resources, the
// archive, the mask list and the run folder. Every failure is caught here,
// shown in a message box when a main window exists, and turned into an
// empty result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/exceptions.h"
#include "package/resources.h"
#include "platform/platform.h"

namespace plumet::package {

class ApplicationPackage {
 public:
  ApplicationPackage(std::filesystem::path executable, ResourceDirectory resources, platform::Platform& platform);
  ~ApplicationPackage();
  ApplicationPackage(const ApplicationPackage&) = delete;
  ApplicationPackage& operator=(const ApplicationPackage&) = delete;

  // The title of the main window while one exists; failures are shown only
  // then (before the window exists nothing is shown).
  void setMainWindowTitle(std::function<std::optional<std::string>()> title) { mainWindowTitle_ = std::move(title); }

  // The unpacked bytes of a packed resource; nullopt on any failure.
  std::optional<std::vector<uint8_t>> openPackedResource(std::string_view name, std::string_view type);
  // The bytes of a resource as stored; nullopt when missing or empty.
  std::optional<std::vector<uint8_t>> readPackedResourceRaw(std::string_view name, std::string_view type);

  // Makes an archive entry available as a local file or folder (folders end
  // with "/"); "" when it cannot. archivePath empty means this projector.
  std::string getAdditionalFile(std::string_view archivePath, std::string_view entryPath);
  // The folder additional files are made available in ("<run folder>_extra/",
  // created); "" when this projector carries no archive.
  std::string attachmentsFolder();
  // Takes this projector's entries from an unpacked project's Application
  // folder instead of an appended archive.
  void setApplicationFolder(std::filesystem::path folder) { applicationFolder_ = std::move(folder); }

  // Reads "RG" and writes each mask to "<run folder><name>.msk".
  void loadMaskList();
  const std::vector<std::string>& maskNames() const { return maskNames_; }

  // Creates the run folder (removed again by removeRunFolder, the
  // destructor, or SIGINT/SIGTERM). Throws CBaseException when it cannot.
  void createRunFolder();
  void removeRunFolder();
  // The run folder with its trailing "/"; "" before createRunFolder.
  const std::string& runFolder() const { return runFolder_; }

  const std::filesystem::path& executable() const { return executable_; }
  const ResourceDirectory& resources() const { return resources_; }

 private:
  void report(const CBaseException& error);

  std::filesystem::path executable_;
  std::optional<std::filesystem::path> applicationFolder_;
  ResourceDirectory resources_;
  platform::Platform& platform_;
  std::function<std::optional<std::string>()> mainWindowTitle_;
  std::vector<std::string> maskNames_;
  std::string runFolder_;
};

}  // namespace plumet::package
