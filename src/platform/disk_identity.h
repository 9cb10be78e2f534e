// The identification of the machine's fixed disks: the ATA identify-device
// block (256 little-endian words) of each drive, read from the kernel or made
// from what sysfs knows, and the fields scripts read from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plumet::platform {

inline constexpr size_t kIdentifyBlockSize = 512;
using IdentifyBlock = std::array<uint8_t, kIdentifyBlockSize>;

struct DriveIdentity {
  std::string model;
  std::string serial;
  std::string revision;
  std::string driveType;   // "Removable", "Fixed" or "Unknown"
  int64_t bufferSize = 0;  // bytes
  int64_t cylinders = 0;
  int64_t heads = 0;
  int64_t sectors = 0;
};

DriveIdentity parseIdentifyBlock(const IdentifyBlock& block);

// Where drives are looked for: tests point both at a fake tree.
struct DriveSources {
  std::filesystem::path sysBlock = "/sys/block";
  std::filesystem::path devices = "/dev";
};

// The hardware-backed, non-optical block devices, in name order with
// shorter names first (sda before sdaa), as the kernel numbers them.
std::vector<std::string> driveNames(const DriveSources& sources = {});

// The identify block of drive `index` (counted in driveNames' order): the
// kernel's copy, else an IDENTIFY DEVICE sent through SCSI pass-through,
// else a block made from sysfs. nullopt when there is no such drive.
std::optional<IdentifyBlock> identifyDrive(int index, const DriveSources& sources = {});

// A block holding what sysfs tells of the named drive (model, serial,
// revision, removable); nullopt when sysfs knows no model for it.
std::optional<IdentifyBlock> identifyFromSysfs(const std::string& name, const DriveSources& sources = {});

}  // namespace plumet::platform
