/*
 * Drives TraceOutput through files and standard output, reading each file back right after writing
 * to show that every line reaches its target at once. Opening a file empties it, and its lines end
 * in CR LF, while standard output gets a bare LF. Writes made while nothing is open are dropped,
 * and a second open ends the first target, even when that open fails.
 */
#include "projector/trace_output.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/scoped.h"

namespace plumet::projector {
namespace {

TEST(TraceOutput, WritesCrLfLinesToAFileEmptiedFirst) {
  test::TempDir dir;
  test::writeFile(dir / "trace.txt", "old contents\r\n");
  TraceOutput trace;
  ASSERT_TRUE(trace.open(dir / "trace.txt"));
  EXPECT_TRUE(trace.isOpen());
  trace.write("first");
  // Written through at once: nothing waits in a buffer for a crash to lose.
  EXPECT_EQ(test::readText(dir / "trace.txt"), "first\r\n");
  // Bytes pass through unchanged, and an empty string still yields a line ending.
  trace.write("caf\xc3\xa9");
  trace.write("");
  trace.close();
  EXPECT_FALSE(trace.isOpen());
  trace.write("after close");
  EXPECT_EQ(test::readText(dir / "trace.txt"), "first\r\ncaf\xc3\xa9\r\n\r\n");
}

TEST(TraceOutput, OpeningAnotherFileEndsTheFirst) {
  test::TempDir dir;
  TraceOutput trace;
  ASSERT_TRUE(trace.open(dir / "a.txt"));
  ASSERT_TRUE(trace.open(dir / "b.txt"));
  trace.write("b");
  EXPECT_EQ(test::readText(dir / "a.txt"), "");
  EXPECT_EQ(test::readText(dir / "b.txt"), "b\r\n");
}

TEST(TraceOutput, AFileThatCannotBeCreatedLeavesTracingOff) {
  test::TempDir dir;
  TraceOutput trace;
  ASSERT_TRUE(trace.open(dir / "a.txt"));
  EXPECT_FALSE(trace.open(dir / "missing-folder" / "trace.txt"));
  EXPECT_FALSE(trace.isOpen());
}

TEST(TraceOutput, StandardOutputGetsPlainLineFeeds) {
  TraceOutput trace;
  trace.openStandardOutput();
  EXPECT_TRUE(trace.isOpen());
  testing::internal::CaptureStdout();
  trace.write("to the terminal");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the terminal\n");
}

}  // namespace
}  // namespace plumet::projector
