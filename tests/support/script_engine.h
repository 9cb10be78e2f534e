// Test helpers for script engines: a compiled unit image, and an engine whose
// trace lines are collected.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiler/compiler.h"
#include "script/library/library.h"
#include "script/runtime/engine.h"

namespace plumet::test {

// The image of the source; a compile error fails the test and gives no bytes.
inline script::ByteBuffer compiled(std::string_view source) {
  const script::CompileResult result = script::compile(source, "test.ems");
  EXPECT_TRUE(result.image.has_value()) << result.diagnostics;
  return result.image.value_or(script::ByteBuffer{});
}

struct TracedEngine {
  std::vector<std::string> lines;
  std::unique_ptr<script::Engine> engine;

  // Dropping the engine finalizes it, so a failed assertion leaks nothing.
  // The trace sink is added to `options` unless the engine is to run without one.
  explicit TracedEngine(script::EngineOptions options = {}, bool withTraceSink = true) {
    if (withTraceSink) options.traceSink = [this](std::string_view line) { lines.emplace_back(line); };
    engine = script::createEngine(options);
  }
  TracedEngine(const TracedEngine&) = delete;
  TracedEngine& operator=(const TracedEngine&) = delete;
};

}  // namespace plumet::test
