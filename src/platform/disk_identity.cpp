/*
 * Makes ATA identify-device blocks for the machine's drives and reads fields back out of them.
 * driveNames lists the sysfs block entries that have a device behind them and are not optical;
 * identifyDrive picks one by index and tries the kernel's stored identify data, then an IDENTIFY
 * DEVICE sent through SG_IO, then a block built from sysfs attributes with setWord and setText.
 * parseIdentifyBlock decodes any of these with word and text, so a built block reads back like a
 * real one. Words are little-endian byte pairs, and text holds two characters per word, high byte
 * first.
 */
#include "platform/disk_identity.h"

#include <fcntl.h>
#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace plumet::platform {

namespace {

// Word positions of the identify block's fields.
struct TextField {
  size_t firstWord;
  size_t words;
};
constexpr TextField kSerial{10, 10};
constexpr TextField kRevision{23, 4};
constexpr TextField kModel{27, 20};
constexpr size_t kGeneralConfiguration = 0;
constexpr size_t kCylinders = 1;
constexpr size_t kHeads = 3;
constexpr size_t kSectors = 6;
constexpr size_t kBufferSize = 21;
// Bits of word 0; driveType tests kRemovable first, so a word with both bits set reads as
// "Removable".
constexpr uint16_t kRemovable = 0x80;
constexpr uint16_t kFixed = 0x40;
// Word 21 counts the buffer in these units: a value of 16 reads as 8192 bytes.
constexpr int64_t kBufferUnit = 512;

// sysfs attributes are short; anything longer is not what we look for.
constexpr size_t kAttributeLimit = 256;
// The SCSI peripheral type of CD and DVD drives.
constexpr std::string_view kOpticalType = "5";
constexpr unsigned kPassThroughTimeout = 10000;  // milliseconds

// Word i is bytes 2i (low) and 2i+1 (high); callers keep i below 256, the block's word count.
uint16_t word(const IdentifyBlock& block, size_t index) {
  return static_cast<uint16_t>(block[2 * index] | block[2 * index + 1] << 8);
}

void setWord(IdentifyBlock& block, size_t index, uint16_t value) {
  block[2 * index] = static_cast<uint8_t>(value);
  block[2 * index + 1] = static_cast<uint8_t>(value >> 8);
}

// ATA strings hold each word's high byte first.
std::string text(const IdentifyBlock& block, TextField field) {
  std::string result;
  for (size_t i = 0; i < field.words; ++i) {
    const uint16_t w = word(block, field.firstWord + i);
    // A word 0x4142 yields "A" then "B".
    for (const char c : {static_cast<char>(w >> 8), static_cast<char>(w & 0xFF)}) {
      // A NUL ends the text at once, returned without the trailing-space trim below.
      if (c == '\0') return result;
      result += c;
    }
  }
  while (!result.empty() && result.back() == ' ') result.pop_back();
  return result;
}

void setText(IdentifyBlock& block, TextField field, std::string_view value) {
  // The value is cut to the field's byte count and space-padded to fill it: "1.0" in the 4-word
  // revision field becomes "1.0" and five spaces, which text trims off again.
  std::string padded(value.substr(0, 2 * field.words));
  padded.resize(2 * field.words, ' ');
  for (size_t i = 0; i < field.words; ++i) {
    setWord(block, field.firstWord + i,
            static_cast<uint16_t>(static_cast<uint8_t>(padded[2 * i]) << 8 | static_cast<uint8_t>(padded[2 * i + 1])));
  }
}

std::string driveType(uint16_t configuration) {
  if (configuration & kRemovable) return "Removable";
  if (configuration & kFixed) return "Fixed";
  return "Unknown";
}

// At most kAttributeLimit bytes of a file; nullopt when it cannot be read.
std::optional<std::string> readAttribute(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The buffer starts at the limit and shrinks to the bytes actually read; a longer file is cut at
  // 256 bytes, and a short read still keeps what gcount reports.
  std::string content(kAttributeLimit, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<size_t>(in.gcount()));
  return content;
}

std::string trimmed(std::string_view value) {
  const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\0'; };
  while (!value.empty() && blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && blank(value.back())) value.remove_suffix(1);
  return std::string(value);
}

std::string attributeText(const std::filesystem::path& path) {
  // An unreadable attribute gives an empty string, which the callers treat as absent.
  return trimmed(readAttribute(path).value_or(""));
}

// The unit serial number page: a 4-byte header whose last two bytes give
// the length of the serial that follows.
std::string serialFromVpdPage(const std::filesystem::path& path) {
  const auto page = readAttribute(path);
  if (!page || page->size() < 4) return "";
  // The length is big-endian in bytes 2 and 3; substr clamps it, so a header claiming 20 bytes
  // with 12 present yields those 12.
  const size_t length = static_cast<uint8_t>((*page)[2]) << 8 | static_cast<uint8_t>((*page)[3]);
  return trimmed(std::string_view(*page).substr(4, length));
}

class Descriptor {
 public:
  // fd_ is -1 when open fails; callers check fd() before use, and copying is deleted so the
  // destructor closes a descriptor only once.
  explicit Descriptor(const std::filesystem::path& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::optional<IdentifyBlock> identifyFromKernel(int fd) {
  IdentifyBlock block{};
  // Any failure of the ioctl gives nullopt, so identifyDrive goes on to the next source.
  if (ioctl(fd, HDIO_GET_IDENTITY, block.data()) != 0) return std::nullopt;
  return block;
}

// IDENTIFY DEVICE wrapped in ATA PASS-THROUGH (16), for disks behind
// libata's SCSI layer or a USB bridge that passes ATA commands on.
std::optional<IdentifyBlock> identifyThroughPassThrough(int fd) {
  constexpr uint8_t kPassThrough16 = 0x85;
  constexpr uint8_t kPioDataIn = 4 << 1;
  constexpr uint8_t kFromDeviceInBlocksCountInSectorCount = 0x0E;
  constexpr uint8_t kIdentifyDevice = 0xEC;
  // Byte 1 carries the protocol shifted left one bit, byte 6 a sector count of one (one 512-byte
  // block), byte 14 the ATA command.
  uint8_t command[16] = {kPassThrough16, kPioDataIn, kFromDeviceInBlocksCountInSectorCount, 0, 0, 0, 1};
  command[14] = kIdentifyDevice;
  IdentifyBlock block{};
  uint8_t sense[32] = {};
  sg_io_hdr_t request{};
  request.interface_id = 'S';
  request.dxfer_direction = SG_DXFER_FROM_DEV;
  request.cmd_len = sizeof command;
  request.cmdp = command;
  request.dxfer_len = block.size();
  request.dxferp = block.data();
  request.mx_sb_len = sizeof sense;
  request.sbp = sense;
  request.timeout = kPassThroughTimeout;
  if (ioctl(fd, SG_IO, &request) != 0) return std::nullopt;
  // Both the transport status and resid must be clean; a nonzero resid means fewer than 512 bytes
  // arrived, and that partial block is rejected.
  if ((request.info & SG_INFO_OK_MASK) != SG_INFO_OK || request.resid != 0) return std::nullopt;
  return block;
}

bool isDrive(const std::filesystem::path& device) {
  std::error_code error;
  // Loop, RAM, zram and device-mapper disks have no device behind them.
  if (!std::filesystem::exists(device / "device", error)) return false;
  // An unreadable type reads as "", which is not "5", so the device still counts as a drive.
  return attributeText(device / "device" / "type") != kOpticalType;
}

}  // namespace

DriveIdentity parseIdentifyBlock(const IdentifyBlock& block) {
  return {
      .model = text(block, kModel),
      .serial = text(block, kSerial),
      .revision = text(block, kRevision),
      .driveType = driveType(word(block, kGeneralConfiguration)),
      .bufferSize = word(block, kBufferSize) * kBufferUnit,
      .cylinders = word(block, kCylinders),
      .heads = word(block, kHeads),
      .sectors = word(block, kSectors),
  };
}

std::vector<std::string> driveNames(const DriveSources& sources) {
  std::vector<std::string> names;
  std::error_code error;
  // Iteration stops at the first error, keeping the names found so far; a missing sysBlock folder
  // gives an empty list.
  for (std::filesystem::directory_iterator it(sources.sysBlock, error), end; !error && it != end; it.increment(error)) {
    if (isDrive(it->path())) names.push_back(it->path().filename().string());
  }
  // Length first, then lexical order: sdb, sdaa, sda become sda, sdb, sdaa.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

std::optional<IdentifyBlock> identifyFromSysfs(const std::string& name, const DriveSources& sources) {
  const std::filesystem::path disk = sources.sysBlock / name;
  const std::filesystem::path device = disk / "device";
  const std::string model = attributeText(device / "model");
  if (model.empty()) return std::nullopt;
  std::string serial = attributeText(device / "serial");
  if (serial.empty()) serial = serialFromVpdPage(device / "vpd_pg80");
  std::string revision = attributeText(device / "rev");
  if (revision.empty()) revision = attributeText(device / "firmware_rev");
  IdentifyBlock block{};
  // Only "1" marks the disk removable; anything else, unreadable included, sets the fixed bit, so
  // this block never reads back "Unknown". Buffer size and geometry words stay zero.
  setWord(block, kGeneralConfiguration, attributeText(disk / "removable") == "1" ? kRemovable : kFixed);
  setText(block, kModel, model);
  setText(block, kSerial, serial);
  setText(block, kRevision, revision);
  return block;
}

std::optional<IdentifyBlock> identifyDrive(int index, const DriveSources& sources) {
  const std::vector<std::string> names = driveNames(sources);
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return std::nullopt;
  const std::string& name = names[static_cast<size_t>(index)];
  const Descriptor device(sources.devices / name);
  struct stat status {};
  // Only a descriptor that opened and names a block device is queried; otherwise, as with a plain
  // file in a fake tree, the ioctls are skipped.
  if (device.fd() >= 0 && fstat(device.fd(), &status) == 0 && S_ISBLK(status.st_mode)) {
    if (auto block = identifyFromKernel(device.fd())) return block;
    if (auto block = identifyThroughPassThrough(device.fd())) return block;
  }
  // Still nullopt when sysfs gives no model for the drive.
  return identifyFromSysfs(name, sources);
}

}  // namespace plumet::platform
