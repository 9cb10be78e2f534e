#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "script/library/library.h"
#include "script/library/script_runner.h"
#include "script/runtime/engine.h"
#include "support/script_engine.h"

namespace plumet::script {
namespace {

constexpr int kDraws = 4;

using test::TracedEngine;

// The first draws of an engine's Math.random as the generator's 48-bit states.
std::vector<std::string> draws(TracedEngine& traced) {
  traced.lines.clear();
  const bool ran = runSourceText(*traced.engine, "for (var i = 0; i < " + std::to_string(kDraws) +
                                                     "; i++) trace((Math.random() * 281474976710656).toInteger());");
  EXPECT_TRUE(ran) << engineMessage(*traced.engine);
  return traced.lines;
}

// The same draws from the C library's drand48 seeded with `seed`.
std::vector<std::string> drand48Draws(uint32_t seed) {
  srand48(static_cast<long>(seed));
  std::vector<std::string> states;
  for (int i = 0; i < kDraws; ++i) states.push_back(std::to_string(static_cast<int64_t>(drand48() * 0x1p48)));
  return states;
}

// Each engine seeds its own generator from the time in seconds as srand48
// would; engines created in the same second give the same sequence, and
// drawing from one does not advance another.
TEST(MathRandom, EachEngineStartsTheDrand48SequenceOfItsCreationSecond) {
  const auto before = static_cast<uint32_t>(std::time(nullptr));
  TracedEngine first;
  TracedEngine second;
  const auto after = static_cast<uint32_t>(std::time(nullptr));
  ASSERT_TRUE(first.engine && second.engine);

  const std::vector<std::string> firstDraws = draws(first);
  const std::vector<std::string> secondDraws = draws(second);
  ASSERT_EQ(firstDraws.size(), static_cast<size_t>(kDraws));
  bool matched = false;
  for (uint32_t seed = before; seed <= after && !matched; ++seed) matched = firstDraws == drand48Draws(seed);
  EXPECT_TRUE(matched) << "no seed from " << before << " to " << after << " gives " << firstDraws[0];
  if (before == after) {
    EXPECT_EQ(firstDraws, secondDraws);
  }
}

}  // namespace
}  // namespace plumet::script
