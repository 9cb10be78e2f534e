/*
 * Checks the headless message loop: the order of sent and posted messages, the message filter,
 * quit codes, timers on a virtual clock, nested loops, idle handling and painting. The fixture
 * makes one hidden popup and clears the record, and userMessages keeps only user, timer and paint
 * messages so creation traffic doesn't show. Unless realTime is set, time moves only through
 * advanceClock or when an idle loop jumps to the next due timer. run returns the quit code, or -1
 * once nothing is left to do.
 */
#include <gtest/gtest.h>

#include "platform/headless/headless_platform.h"
#include "tests/platform/headless_fixture.h"

namespace plumet::platform::testing {
namespace {

class HeadlessLoopTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Without ws::kVisible the popup gets no paint until it is shown.
    window = create(ws::kPopup, {0, 0, 100, 100});
    delivered.clear();
  }
  std::vector<uint32_t> userMessages() const {
    std::vector<uint32_t> seen;
    for (const Delivered& d : delivered) {
      if (d.message >= wm::kUser || d.message == wm::kTimer || d.message == wm::kPaint) seen.push_back(d.message);
    }
    return seen;
  }
  WindowHandle window = 0;
};

TEST_F(HeadlessLoopTest, SendRunsNowPostWaitsForTheLoopInOrder) {
  desktop.postMessage(window, wm::kUser + 1);
  desktop.postMessage(window, wm::kUser + 2);
  desktop.sendMessage(window, wm::kUser + 3);
  // The sent message is handled before sendMessage returns; the posted ones wait for the pump.
  EXPECT_EQ(userMessages(), (std::vector<uint32_t>{wm::kUser + 3}));
  EXPECT_TRUE(desktop.pumpMessages());
  EXPECT_EQ(userMessages(), (std::vector<uint32_t>{wm::kUser + 3, wm::kUser + 1, wm::kUser + 2}));
  // Posting to a handle that names no window fails.
  EXPECT_FALSE(desktop.postMessage(0x12345678, wm::kUser));
}

TEST_F(HeadlessLoopTest, FilterSeesEveryMessageAndSwallows) {
  std::vector<Message> filtered;
  desktop.setMessageFilter([&](const Message& m) {
    filtered.push_back(m);
    // Returning true swallows: kUser + 1 never reaches the procedure, while kUser + 3 does.
    return m.message == wm::kUser + 1;
  });
  desktop.advanceClock(5);
  desktop.postMessage(window, wm::kUser + 1, 7, 8);
  desktop.postMessage(0, wm::kUser + 2);  // a thread message reaches only the filter
  desktop.postMessage(window, wm::kUser + 3);
  desktop.pumpMessages();
  ASSERT_EQ(filtered.size(), 3u);
  EXPECT_EQ(filtered[0].window, window);
  EXPECT_EQ(filtered[0].wParam, 7u);
  EXPECT_EQ(filtered[0].lParam, 8);
  // The time stamp is the virtual clock, 5 after advanceClock(5).
  EXPECT_EQ(filtered[0].time, 5u);
  EXPECT_EQ(filtered[1].window, 0u);
  EXPECT_EQ(userMessages(), (std::vector<uint32_t>{wm::kUser + 3}));
}

TEST_F(HeadlessLoopTest, RunAnswersTheQuitCodeAfterPostedMessages) {
  desktop.postQuitMessage(3);
  desktop.postMessage(window, wm::kUser);
  EXPECT_EQ(desktop.run(), 3);
  EXPECT_EQ(userMessages(), (std::vector<uint32_t>{wm::kUser}));
}

TEST_F(HeadlessLoopTest, RunAnswersMinusOneWhenTheDesktopWentStill) {
  EXPECT_EQ(desktop.run(), -1);
}

TEST_F(HeadlessLoopTest, TimersFollowTheVirtualClock) {
  // A window timer keeps the id it was given.
  EXPECT_EQ(desktop.setTimer(window, 9, 100), 9u);
  EXPECT_TRUE(desktop.pumpMessages());
  EXPECT_TRUE(userMessages().empty());
  desktop.advanceClock(99);
  desktop.pumpMessages();
  EXPECT_TRUE(userMessages().empty());
  // However late the loop comes, one wm::kTimer is pending per timer, and it
  // waits behind posted messages.
  desktop.advanceClock(1000);
  desktop.postMessage(window, wm::kUser);
  desktop.pumpMessages();
  EXPECT_EQ(userMessages(), (std::vector<uint32_t>{wm::kUser, wm::kTimer}));
  EXPECT_EQ(delivered.back().wParam, 9u);

  // With nothing else to do the loop jumps the clock to the next due timer.
  int ticks = 0;
  desktop.setMessageFilter(
      [&](const Message& m) { return m.message == wm::kTimer && ++ticks == 3 && desktop.killTimer(window, 9); });
  EXPECT_EQ(desktop.run(), -1);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(desktop.tickCount(), 1099u + 300u);
  EXPECT_FALSE(desktop.killTimer(window, 9));
}

TEST_F(HeadlessLoopTest, ShortIntervalsAreRaisedAndThreadTimersGetIds) {
  // Thread timers get fresh, distinct, non-zero ids, and the interval of 1 is raised to
  // kMinimumTimerInterval.
  const uintptr_t first = desktop.setTimer(0, 0, 1);
  const uintptr_t second = desktop.setTimer(0, 0, 1);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  std::vector<Message> seen;
  desktop.setMessageFilter([&](const Message& m) {
    seen.push_back(m);
    return false;
  });
  // runUntil returns true once its condition holds.
  EXPECT_TRUE(desktop.runUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(desktop.tickCount(), headless::kMinimumTimerInterval);
  EXPECT_EQ(seen[0].window, 0u);
  EXPECT_EQ(seen[0].wParam, first);
  EXPECT_EQ(seen[1].wParam, second);
}

TEST_F(HeadlessLoopTest, NestedLoopRunsInsideAProcedure) {
  bool nestedDone = false;
  // This procedure replaces the recorder for the window, so it records for itself.
  desktop.setWindowProcedure(window, [&](WindowHandle w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    delivered.push_back({w, message, wParam, lParam});
    if (message == wm::kUser) {
      desktop.setTimer(w, 1, 50);
      // Two ticks of the 50 timer move the clock to 100 inside the nested loop.
      nestedDone = desktop.runUntil([&] { return received(w, {wm::kTimer}).size() == 2; });
      desktop.killTimer(w, 1);
      // The quit is posted after the nested loop ends, so the outer run returns 0.
      desktop.postQuitMessage(0);
    }
    return intptr_t{0};
  });
  desktop.postMessage(window, wm::kUser);
  EXPECT_EQ(desktop.run(), 0);
  EXPECT_TRUE(nestedDone);
  EXPECT_EQ(desktop.tickCount(), 100u);
}

TEST_F(HeadlessLoopTest, QuitInsideANestedLoopReachesTheOuterLoop) {
  bool nestedResult = true;
  desktop.setWindowProcedure(window, [&](WindowHandle w, uint32_t message, uintptr_t, intptr_t) {
    if (message == wm::kUser) {
      desktop.postMessage(w, wm::kUser + 1);
      // A condition that never holds ends only on the quit, giving false, and the quit is left for
      // the outer run, which returns 5.
      nestedResult = desktop.runUntil([] { return false; });
    }
    if (message == wm::kUser + 1) desktop.postQuitMessage(5);
    return intptr_t{0};
  });
  desktop.postMessage(window, wm::kUser);
  EXPECT_EQ(desktop.run(), 5);
  EXPECT_FALSE(nestedResult);
}

TEST_F(HeadlessLoopTest, PumpSeesAQuitAndLeavesItForTheOuterLoop) {
  desktop.postQuitMessage(4);
  // The pump stops at the quit, returns false and leaves it queued for run.
  EXPECT_FALSE(desktop.pumpMessages());
  EXPECT_EQ(desktop.run(), 4);
}

TEST_F(HeadlessLoopTest, IdleHandlerCountsUntilItDeclines) {
  std::vector<int> counts;
  // The handler gets a count from 0 and is called again while it returns true; once it declines
  // and nothing is queued, run returns -1.
  desktop.setIdleHandler([&](int count) {
    counts.push_back(count);
    if (counts.size() == 3) desktop.postMessage(window, wm::kUser);
    return count < 2;
  });
  EXPECT_EQ(desktop.run(), -1);
  // Three calls, a message (which starts the count again), three more.
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST_F(HeadlessLoopTest, InvalidWindowsArePaintedWhenTheQueueIsEmpty) {
  // Showing without activating makes the window invalid; its kPaint comes only after the queued
  // user message.
  desktop.showWindow(window, sw::kShowNA);
  desktop.postMessage(window, wm::kUser);
  desktop.pumpMessages();
  EXPECT_EQ(userMessages(), (std::vector<uint32_t>{wm::kUser, wm::kPaint}));
  desktop.invalidate(window);
  // A second kPaint is recorded after invalidating, with no repeat of the user message.
  desktop.updateWindow(window);
  desktop.pumpMessages();
  EXPECT_EQ(userMessages(), (std::vector<uint32_t>{wm::kUser, wm::kPaint, wm::kPaint}));
}

TEST(HeadlessRealTime, TimersWaitOnTheMonotonicClock) {
  // realTime ties the clock and timers to the monotonic clock, so this test really waits.
  HeadlessPlatform desktop{{.realTime = true}};
  desktop.registerWindowClass({"Plain", nullptr, 0, 0});
  WindowCreation creation;
  creation.className = "Plain";
  const WindowHandle window = desktop.createWindow(creation);
  const uint32_t start = desktop.tickCount();
  desktop.setTimer(window, 1, 30);
  int ticks = 0;
  // Timer messages are counted and swallowed; ++ticks is non-zero, so the filter returns true.
  desktop.setMessageFilter([&](const Message& m) { return m.message == wm::kTimer && ++ticks; });
  EXPECT_TRUE(desktop.runUntil([&] { return ticks == 1; }));
  // At least the timer's 30 ticks must have passed before the first tick arrives.
  EXPECT_GE(desktop.tickCount() - start, 30u);
}

}  // namespace
}  // namespace plumet::platform::testing
