/*
 * Checks that parseIdentifyBlock turns an IdentifyBlock into a DriveIdentity, and that driveNames
 * and identifyDrive build such blocks from a block-device tree. Recorded blocks from three kinds
 * of drive fix the text, type, buffer and geometry fields. Hand-made blocks pin down how word zero
 * picks the drive type and how wide the text fields may grow. A fixture writes a fake sysfs tree
 * under a temporary folder, so the order of the listing, the fields taken from sysfs files and the
 * bounds on oversized input can be tested without hardware. A missing tree must give no drives and
 * no block.
 */
#include "platform/disk_identity.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/identify_blocks.h"
#include "support/scoped.h"

namespace plumet::platform {
namespace {

// One fixture file paired with the identity its block must yield; all eight fields are compared
// one by one below.
struct RecordedDrive {
  const char* file;
  DriveIdentity expected;
};

TEST(DiskIdentity, ReadsRecordedBlocks) {
  // The hard disk's serial keeps its leading blanks, so only trailing padding or a NUL ends a text
  // field; the solid-state drive expects type Unknown and buffer size 0.
  const RecordedDrive drives[] = {
      {"hard_disk.bin",
       {"WDC WD5000AAKX-00ERMA0", "     WD-WCAV51234567", "15.01H15", "Fixed", 8388608, 16383, 16, 63}},
      {"compact_flash.bin", {"SanDisk SDCFH-004G", "BH0912345678", "HDX 7.08", "Removable", 512, 7964, 16, 63}},
      // Its serial is padded with NULs, which end the text.
      {"solid_state.bin", {"Samsung SSD 860 EVO 500GB", "S3Z9NB0K123456X", "RVT04B6Q", "Unknown", 0, 16383, 16, 63}},
  };
  for (const RecordedDrive& drive : drives) {
    // The eight checks below don't name the drive, so the trace adds the file name to any failure
    // in this pass of the loop.
    SCOPED_TRACE(drive.file);
    const DriveIdentity identity = parseIdentifyBlock(test::identifyFixture(drive.file));
    EXPECT_EQ(identity.model, drive.expected.model);
    EXPECT_EQ(identity.serial, drive.expected.serial);
    EXPECT_EQ(identity.revision, drive.expected.revision);
    EXPECT_EQ(identity.driveType, drive.expected.driveType);
    EXPECT_EQ(identity.bufferSize, drive.expected.bufferSize);
    EXPECT_EQ(identity.cylinders, drive.expected.cylinders);
    EXPECT_EQ(identity.heads, drive.expected.heads);
    EXPECT_EQ(identity.sectors, drive.expected.sectors);
  }
}

// 0x00C0 sets both 0x40 and 0x80 and still reads Removable, so 0x80 wins; 0xFF3F has neither bit
// in its low byte and stays Unknown despite its high bits.
TEST(DiskIdentity, DriveTypeComesFromWordZero) {
  const std::pair<uint16_t, const char*> cases[] = {
      {0x0080, "Removable"}, {0x00C0, "Removable"}, {0x0040, "Fixed"},
      {0x8000, "Unknown"},   {0x0000, "Unknown"},   {0xFF3F, "Unknown"},
  };
  for (const auto& [configuration, type] : cases) {
    IdentifyBlock block{};
    // The word is stored low byte first: 0x00C0 gives block[0] = 0xC0 and block[1] = 0x00.
    block[0] = static_cast<uint8_t>(configuration);
    block[1] = static_cast<uint8_t>(configuration >> 8);
    EXPECT_EQ(parseIdentifyBlock(block).driveType, type) << std::hex << configuration;
  }
}

TEST(DiskIdentity, TextFieldsEndAtTheirLastWord) {
  IdentifyBlock block{};
  // With every byte 'x' there is no NUL or blank to end a field early, so each size shows the
  // field's full width.
  std::fill(block.begin(), block.end(), 'x');
  const DriveIdentity identity = parseIdentifyBlock(block);
  EXPECT_EQ(identity.model.size(), 40u);
  EXPECT_EQ(identity.serial.size(), 20u);
  EXPECT_EQ(identity.revision.size(), 8u);
}

// A sysfs tree as the kernel lays it out, with devices that are no drives.
class FakeSysfs : public ::testing::Test {
 protected:
  // Each disk gets a removable flag, a device folder of attribute files, and an empty plain file
  // under the devices path; removable defaults to "0\n".
  void addDisk(const std::string& name, const std::map<std::string, std::string>& deviceFiles,
               const std::string& removable = "0\n") {
    test::writeFile(sources.sysBlock / name / "removable", removable);
    std::filesystem::create_directories(sources.sysBlock / name / "device");
    for (const auto& [file, content] : deviceFiles) test::writeFile(sources.sysBlock / name / "device" / file, content);
    // A plain file where the device node would be: no ioctl reaches it.
    test::writeFile(sources.devices / name, "");
  }
  // sdaa is added before sda, so the listing test shows that order is not creation order; sr0
  // (type 5) and loop0 (no device folder) must both be left out.
  void SetUp() override {
    addDisk("sdaa", {{"model", "Late Disk       \n"}, {"type", "0\n"}});
    addDisk("sda", {{"model", "ST1000DM003-1CH1\n"},
                    {"type", "0\n"},
                    {"rev", "CC47\n"},
                    {"vpd_pg80", std::string("\0\x80\0\x0c   Z1D5ABCD", 16)}});
    // The NVMe disk uses serial and firmware_rev instead of vpd_pg80 and rev, has no type file,
    // and its trailing blanks and newline are expected to be trimmed.
    addDisk("nvme0n1", {{"model", "WDC PC SN530 SDBPNPZ-512G-1014          \n"},
                        {"serial", "21023K801234        \n"},
                        {"firmware_rev", "21106000\n"}});
    addDisk("sdb", {{"model", "Flash Disk\n"}, {"type", "0\n"}}, "1\n");
    addDisk("sr0", {{"model", "DVD+-RW GT80N\n"}, {"type", "5\n"}});
    test::writeFile(sources.sysBlock / "loop0" / "removable", "0\n");
  }

  test::TempDir dir;
  // Members are built in declaration order, so dir exists before sources takes paths inside it.
  DriveSources sources{dir / "sys/block", dir / "dev"};
};

TEST_F(FakeSysfs, ListsHardwareDrivesShorterNamesFirst) {
  // Shorter names first: sdb (3 letters) comes before sdaa (4), and nvme0n1 (7) comes last.
  EXPECT_EQ(driveNames(sources), (std::vector<std::string>{"sda", "sdb", "sdaa", "nvme0n1"}));
}

TEST_F(FakeSysfs, MakesBlocksFromSysfs) {
  // Indexes follow that listing: 0 is sda, 1 sdb, 3 nvme0n1; 4 is past the four drives and -1 is
  // refused.
  const DriveIdentity sda = parseIdentifyBlock(identifyDrive(0, sources).value());
  EXPECT_EQ(sda.model, "ST1000DM003-1CH1");
  EXPECT_EQ(sda.serial, "Z1D5ABCD");
  EXPECT_EQ(sda.revision, "CC47");
  // type "0" with removable "0" reads Fixed, while sdb's removable "1" reads Removable.
  EXPECT_EQ(sda.driveType, "Fixed");
  EXPECT_EQ(parseIdentifyBlock(identifyDrive(1, sources).value()).driveType, "Removable");
  const DriveIdentity nvme = parseIdentifyBlock(identifyDrive(3, sources).value());
  EXPECT_EQ(nvme.model, "WDC PC SN530 SDBPNPZ-512G-1014");
  EXPECT_EQ(nvme.serial, "21023K801234");
  EXPECT_EQ(nvme.revision, "21106000");
  EXPECT_FALSE(identifyDrive(4, sources));
  EXPECT_FALSE(identifyDrive(-1, sources));
}

TEST_F(FakeSysfs, BoundsWhatItReads) {
  // A serial page claiming more than it holds, and a model longer than the field.
  addDisk("sdc", {{"model", std::string(5000, 'M')},
                  {"vpd_pg80", std::string("\0\x80\xff\xff"
                                           "AB",
                                           6)}});
  // sdc sorts between sdb and sdaa, so it is index 2; the model is cut to the 40-character field
  // and the serial holds only the two bytes the page really has.
  const DriveIdentity sdc = parseIdentifyBlock(identifyDrive(2, sources).value());
  EXPECT_EQ(sdc.model, std::string(40, 'M'));
  EXPECT_EQ(sdc.serial, "AB");
}

TEST(DiskIdentity, MissingTreeHasNoDrives) {
  // Neither path exists, so listing and lookup must both come back empty rather than fail.
  const DriveSources nowhere{"/nonexistent/sys/block", "/nonexistent/dev"};
  EXPECT_TRUE(driveNames(nowhere).empty());
  EXPECT_FALSE(identifyDrive(0, nowhere));
}

}  // namespace
}  // namespace plumet::platform
