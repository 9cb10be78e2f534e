/*
 * Tests the script DiskInfo object, which exposes the drive identification blocks handed to the
 * headless desktop. SetUp installs four positions, of which the second is empty. A DiskInfo's
 * index argument picks the position and defaults to 0. An index that is not an integer in range,
 * or an empty drive list, gives null instead of an object.
 */
#include <gtest/gtest.h>

#include "hostobjects/host_objects_fixture.h"
#include "support/identify_blocks.h"

namespace plumet::hostobjects {
namespace {

class DiskInfoTest : public HostObjectsTest {
 protected:
  void SetUp() override {
    // Positions 0, 2 and 3 hold fixture blocks; position 1 is nullopt, an empty slot.
    host.desktop.identifyDrivesWith({test::identifyFixture("hard_disk.bin"), std::nullopt,
                                     test::identifyFixture("compact_flash.bin"),
                                     test::identifyFixture("solid_state.bin")});
  }
};

TEST_F(DiskInfoTest, ReadsEachDrivesIdentification) {
  EXPECT_EQ(evaluate("var d = new DiskInfo(); [d.modelNumber, d.serialNumber, d.revisionNumber, d.driveType, "
                     "d.bufferSize, d.cylinders, d.heads, d.sectors].join('|')"),
            "WDC WD5000AAKX-00ERMA0|     WD-WCAV51234567|15.01H15|Fixed|8388608|16383|16|63");
  EXPECT_EQ(evaluate("var d = DiskInfo(2); d.driveType + ' ' + d.modelNumber"), "Removable SanDisk SDCFH-004G");
  // Position 3's block gives a type that is neither Fixed nor Removable.
  EXPECT_EQ(evaluate("new DiskInfo(3).driveType"), "Unknown");
  EXPECT_EQ(evaluate("new DiskInfo(0).toString()"), "[object DiskInfo]");
}

TEST_F(DiskInfoTest, AnEmptyPositionReadsAsNothing) {
  // The assignment leaves modelNumber empty, and the empty slot reads as empty texts and zero
  // numbers: '[' + '' + '' + ']' + 0 + 0.
  EXPECT_EQ(evaluate("var d = new DiskInfo(1); d.modelNumber = 'x'; '[' + d.modelNumber + d.driveType + ']' + "
                     "d.bufferSize + d.cylinders"),
            "[]00");
}

TEST_F(DiskInfoTest, BadIndicesYieldNull) {
  for (const char* script :
       {"new DiskInfo(4)", "new DiskInfo(-1)", "new DiskInfo('0')", "new DiskInfo(0.0)", "DiskInfo(null)"}) {
    EXPECT_EQ(evaluate(std::string(script) + " === null"), "true") << script;
  }
}

TEST_F(DiskInfoTest, NoDrivesYieldNull) {
  // With no positions at all, even the default index 0 fails.
  host.desktop.identifyDrivesWith({});
  EXPECT_EQ(evaluate("new DiskInfo() === null"), "true");
  EXPECT_EQ(evaluate("new DiskInfo(3) === null"), "true");
}

}  // namespace
}  // namespace plumet::hostobjects
