// Dotted names leading to variable slots, as data files restore them.
#include "script/runtime/members.h"

#include <gtest/gtest.h>

#include <string>

#include "script/library/script_runner.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "support/script_engine.h"

namespace plumet::script {
namespace {

// Each test gets its own fixture, and so a fresh engine whose globals are the object `settings`,
// the integer `count` and the string `text`.
class ResolvePath : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runSourceText(*engine_, "settings = {volume: 3, list: [10, 20]}; count = 1; text = 'abc';"));
  }

  // Writes `value` through the path and gives back what the script then reads there.
  std::string writeThenRead(const std::string& path, int64_t value, const std::string& readBack) {
    // A null slot means the path could not be reached, so the write is skipped and the result
    // reads "no slot".
    Value* slot = resolvePath(*engine_, path);
    if (slot == nullptr) return "no slot";
    *slot = Value::fromInteger(value);
    if (!runSourceText(*engine_, readBack)) return "error: " + engineMessage(*engine_);
    // Arrays read back joined by commas, as in "10,21" below.
    return toAnsi(*engine_, engineResult(*engine_));
  }

  // traced_ is declared before engine_, so it is built first and engine_ can take its pointer;
  // swapping the two would read an unbuilt member.
  test::TracedEngine traced_;
  Engine* engine_ = traced_.engine.get();
};

TEST_F(ResolvePath, ReachesGlobalsMembersAndElementsCreatingWhatIsMissing) {
  EXPECT_EQ(writeThenRead("count", 7, "count"), "7");
  EXPECT_EQ(writeThenRead("settings.volume", 9, "settings.volume"), "9");
  // A space separates parts just as a dot does; index 1 of [10, 20] becomes 21.
  EXPECT_EQ(writeThenRead("settings list 1", 21, "settings.list"), "10,21");
  // The empty part between the two dots is passed over, and index 4 lies past the end of the
  // two-element list, so the list grows to length 5 with 5 at index 4, giving "5:5".
  EXPECT_EQ(writeThenRead("settings..list.4", 5, "settings.list.length + ':' + settings.list[4]"), "5:5");
  EXPECT_EQ(writeThenRead("settings.fresh", 1, "settings.fresh"), "1");
  EXPECT_EQ(writeThenRead("newGlobal", 2, "newGlobal"), "2");
}

TEST_F(ResolvePath, StopsAtAnythingButObjectsAndArrays) {
  // In order: the empty path, a path of separators only, a member of a string, a member of an
  // integer, a non-numeric index, a negative index, an index too large for 64 bits, and a member
  // of an integer member.
  for (const char* path : {"", ". .", "text.length", "count.x", "settings.list.x", "settings.list.-1",
                           "settings.list.99999999999999999999", "settings.volume.more"}) {
    EXPECT_EQ(resolvePath(*engine_, path), nullptr) << path;
  }
}

}  // namespace
}  // namespace plumet::script
