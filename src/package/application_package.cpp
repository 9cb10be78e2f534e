/*
 * Serves a running projector's packed resources, archive entries and mask files, all made
 * available through a per-run temporary folder. createRunFolder makes that folder on first need
 * and registers it for removal at termination; getAdditionalFile, attachmentsFolder and
 * loadMaskList each create it lazily before writing into it. Errors thrown below are caught in
 * each public method, passed to report, and turned into an empty result. removeRunFolder, also run
 * by the destructor, deletes the folder and unregisters it.
 */
#include "package/application_package.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "package/application_folder.h"
#include "package/archive.h"
#include "package/packed_block.h"
#include "package/stream.h"
#include "platform/termination_cleanup.h"

namespace plumet::package {

namespace {

// Environment values this long were refused by the original (260-character
// paths), so the next candidate is tried instead.
constexpr size_t kMaxTempValue = 259;

std::string temporaryBase() {
  // TMP is tried before TEMP; an unset, empty or overlong value falls through to the next, and
  // "/tmp" is used when neither qualifies.
  for (const char* name : {"TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    if (value && *value && std::char_traits<char>::length(value) <= kMaxTempValue) return value;
  }
  return "/tmp";
}

// A version-4 GUID in registry form: 38 characters with braces.
std::string newGuid() {
  std::random_device device;
  uint8_t bytes[16];
  for (auto& byte : bytes) byte = static_cast<uint8_t>(device());
  // Sets the version nibble to 4; the next line sets the two variant bits to binary 10.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  // 38 visible characters plus the terminating null.
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

// A mask name becomes part of a file name in the run folder, so it must be
// one plain component.
bool isPlainFileName(std::string_view name) {
  // Both separators are refused so that the name cannot reach outside the run folder.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

bool writeFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs even after a short write so the handle is released; success needs both the full
  // write and the close.
  return std::fclose(file) == 0 && written;
}

}  // namespace

ApplicationPackage::ApplicationPackage(std::filesystem::path executable, ResourceDirectory resources,
                                       platform::Platform& platform)
    : executable_(std::move(executable)), resources_(std::move(resources)), platform_(platform) {}

ApplicationPackage::~ApplicationPackage() {
  removeRunFolder();
}

void ApplicationPackage::report(const CBaseException& error) {
  // With no title callback set, failures are dropped silently.
  if (!mainWindowTitle_) return;
  if (const auto title = mainWindowTitle_()) platform_.messageBox(error.what(), *title, platform::kMbIconError);
}

std::optional<std::vector<uint8_t>> ApplicationPackage::readPackedResourceRaw(std::string_view name,
                                                                              std::string_view type) {
  const ResourceEntry* entry = resources_.find(type, name);
  std::optional<std::vector<uint8_t>> bytes;
  // An entry of size 0 is treated as missing without loading it.
  if (entry && entry->size > 0) bytes = resources_.load(*entry);
  if (!bytes) {
    report(CBaseException("Resource \"" + std::string(name) + "\" of type \"" + std::string(type) +
                          "\" cannot be read from " + executable_.string()));
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> ApplicationPackage::openPackedResource(std::string_view name,
                                                                           std::string_view type) {
  const auto block = readPackedResourceRaw(name, type);
  if (!block) return std::nullopt;
  try {
    return unpackBlock(*block);
  } catch (const CBaseException& error) {
    report(error);
    return std::nullopt;
  }
}

std::string ApplicationPackage::getAdditionalFile(std::string_view archivePath, std::string_view entryPath) {
  try {
    // The run folder is created before either branch; a failure throws and is reported below as
    // "".
    if (runFolder_.empty()) createRunFolder();
    // The application folder replaces only this projector's own archive; an explicit archivePath
    // is always extracted from that file.
    if (archivePath.empty() && applicationFolder_)
      return copyAdditionalFile(*applicationFolder_, entryPath, runFolder_);
    const std::filesystem::path archive = archivePath.empty() ? executable_ : std::filesystem::path(archivePath);
    return extractAdditionalFile(archive, entryPath, runFolder_);
  } catch (const CBaseException& error) {
    report(error);
    return {};
  }
}

std::string ApplicationPackage::attachmentsFolder() {
  try {
    // With an application folder no archive check is made, so the folder is returned even if it is
    // empty.
    if (!applicationFolder_) {
      auto stream = FileStream::open(executable_);
      if (!stream || !locateArchive(*stream)) return {};
    }
    if (runFolder_.empty()) createRunFolder();
    const std::string folder = extractionRoot(runFolder_);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return error ? std::string() : folder;
  } catch (const CBaseException& error) {
    report(error);
    return {};
  }
}

void ApplicationPackage::loadMaskList() {
  const auto list = openPackedResource("RG", kResourceTypePlumet);
  if (!list) return;
  try {
    if (runFolder_.empty()) createRunFolder();
  } catch (const CBaseException& error) {
    report(error);
    return;
  }
  // Each record is a name, a u32 size, then that many bytes; a reader failure ends the loop at the
  // next check.
  MemoryStream stream(*list);
  StreamReader reader(stream);
  const uint32_t count = reader.u32();
  for (uint32_t i = 0; i < count && reader.ok(); ++i) {
    const std::string name = reader.archiveString();
    const uint32_t size = reader.u32();
    const std::vector<uint8_t> data = reader.bytes(size);
    // The record is read in full before being skipped, so the next record starts aligned.
    if (!reader.ok() || size == 0 || !isPlainFileName(name)) continue;
    if (writeFile(runFolder_ + name + ".msk", data)) maskNames_.push_back(name);
  }
}

void ApplicationPackage::createRunFolder() {
  std::string base = temporaryBase();
  // A trailing backslash becomes "/", so "/var/tmp" and "/var/tmp/" both give "/var/tmp/{GUID}".
  if (base.back() == '\\') base.back() = '/';
  if (base.back() != '/') base += '/';
  const std::string folder = base + newGuid();
  // Mode 0700 limits access to the owner; a name that already exists makes mkdir fail and throws.
  if (mkdir(folder.c_str(), 0700) != 0) throw CBaseException::fromSystemError(errno);
  runFolder_ = folder + "/";
  // Registered without the trailing "/"; removeRunFolder forgets the same string.
  platform::removeOnTermination(folder);
}

void ApplicationPackage::removeRunFolder() {
  if (runFolder_.empty()) return;
  // Drops the trailing "/" to recover the name registered at creation.
  const std::string folder = runFolder_.substr(0, runFolder_.size() - 1);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  platform::forgetOnTermination(folder);
  // Clearing makes a second call, such as the destructor after an explicit removal, do nothing.
  runFolder_.clear();
}

}  // namespace plumet::package
