#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "script/library/library.h"
#include "script/library/script_runner.h"
#include "script/runtime/engine.h"
#include "script/runtime/host.h"
#include "script/runtime/strings.h"
#include "support/script_engine.h"

namespace plumet::script {
namespace {

using Wide = unsigned __int128;

// The digits of `value` in a radix from 2 to 36, most significant first.
std::string digitsOf(Wide value, int radix) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[static_cast<int>(value % radix)]);
    value /= radix;
  } while (value != 0);
  return digits;
}

// Random UTF-16 text weighted towards what the escapes care about: ASCII
// marks, "%", Latin-1, wide units and surrogates.
std::u16string randomText(std::mt19937_64& random, bool pairedSurrogates) {
  constexpr std::u16string_view kAscii = u"%u;/?:@&=+$,#-_.!~*'() aZ09\"<>";
  std::u16string text;
  const size_t length = random() % 12;
  while (text.size() < length) {
    switch (random() % 5) {
      case 0:
      case 1:
        text += kAscii[random() % kAscii.size()];
        break;
      case 2:
        text += static_cast<char16_t>(0x80 + random() % 0x80);
        break;
      case 3:
        text += static_cast<char16_t>(0x100 + random() % 0xD700);
        break;
      default:
        if (pairedSurrogates) {
          text += static_cast<char16_t>(0xD800 + random() % 0x400);
          text += static_cast<char16_t>(0xDC00 + random() % 0x400);
        } else {
          text += static_cast<char16_t>(0xD800 + random() % 0x800);
        }
    }
  }
  return text;
}

struct TracedEngine : test::TracedEngine {
  explicit TracedEngine(bool withSink = true) : test::TracedEngine(withUriFunctions(), withSink) {}

  static EngineOptions withUriFunctions() {
    EngineOptions options;
    options.registerHostObjects = [](Engine& engine) { registerUriFunctions(engine); };
    return options;
  }
};

// Calls the global native function `name` the way the interpreter does.
Value callGlobal(Engine& engine, std::string_view name, std::vector<Value> arguments) {
  const Value& function = engine.global(engine.intern(name));
  EXPECT_TRUE(function.is(Tag::HostObject)) << name;
  std::vector<Value> argv{Value::fromInteger(static_cast<int64_t>(arguments.size()))};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Value result;
  function.host->cls->call(engine, *function.host->cls, nullptr, argv.data(), result);
  return result;
}

// Beyond 64 bits parseInt must round as the compiler's own conversion of a
// 128-bit integer does (nearest, ties to even) in the radices where it
// promises exactness: decimal and the powers of two.
TEST(ParseInt, RoundsWideValuesToTheNearestDouble) {
  TracedEngine traced;
  ASSERT_TRUE(traced.engine);
  Engine& engine = *traced.engine;
  std::mt19937_64 random(20261213);
  for (const int radix : {2, 4, 8, 10, 16, 32}) {
    for (int i = 0; i < 2000; ++i) {
      // Random widths from 64 to 128 bits; every fourth value is a tie or
      // just beside one, where a running double accumulator goes wrong.
      const int width = 64 + static_cast<int>(random() % 65);
      Wide value = (static_cast<Wide>(random()) << 64 | random()) >> (128 - width);
      value |= static_cast<Wide>(1) << (width - 1);
      if (i % 4 == 0) {
        const int dropped = width - 53;
        value = value >> dropped << dropped | static_cast<Wide>(1) << (dropped - 1);
        value += static_cast<int>(random() % 3) - 1;
      }
      const std::string text = digitsOf(value, radix);
      const Value parsed = callGlobal(engine, "parseInt", {stringFromAnsi(engine, text), Value::fromInteger(radix)});
      ASSERT_TRUE(parsed.is(Tag::Float)) << text << " radix " << radix;
      ASSERT_EQ(parsed.number, static_cast<double>(value)) << text << " radix " << radix;
    }
  }
}

// Any text, lone surrogates and stray percent signs included, survives escape
// and unescape; and so does well-formed text the URI encoders and decoders.
TEST(Escapes, DecodingRestoresEncodedText) {
  TracedEngine traced;
  ASSERT_TRUE(traced.engine);
  Engine& engine = *traced.engine;
  std::mt19937_64 random(7);
  const struct {
    const char* encoder;
    const char* decoder;
    bool needsPairedSurrogates;
  } pairs[] = {{"escape", "unescape", false},
               {"encodeURI", "decodeURI", true},
               {"encodeURIComponent", "decodeURIComponent", true}};
  for (const auto& pair : pairs) {
    for (int i = 0; i < 3000; ++i) {
      const std::u16string text = randomText(random, pair.needsPairedSurrogates);
      const Value encoded = callGlobal(engine, pair.encoder, {newString(engine, text)});
      ASSERT_TRUE(encoded.is(Tag::String)) << pair.encoder;
      const Value decoded = callGlobal(engine, pair.decoder, {encoded});
      ASSERT_TRUE(decoded.is(Tag::String)) << pair.decoder << " of " << ansiFromString(*encoded.string);
      ASSERT_EQ(decoded.string->view(), text) << pair.decoder << " of " << ansiFromString(*encoded.string);
    }
  }
  EXPECT_TRUE(traced.lines.empty());
}

// Malformed escapes never read past the text: each decode yields a string,
// or undefined with exactly one trace line.
TEST(Escapes, MalformedUriTextYieldsUndefinedWithOneTraceLine) {
  TracedEngine traced;
  ASSERT_TRUE(traced.engine);
  Engine& engine = *traced.engine;
  std::mt19937_64 random(11);
  constexpr std::u16string_view kPieces[] = {u"%",   u"%C",  u"%C3", u"%A9", u"%E4", u"%B8", u"%F0", u"%9F", u"%80",
                                             u"%FF", u"%3B", u"%zz", u"a",   u"%4",  u"%F4", u"%90", u"%C0", u"%AF"};
  for (const char* decoder : {"decodeURI", "decodeURIComponent", "unescape"}) {
    for (int i = 0; i < 3000; ++i) {
      std::u16string text;
      for (size_t n = random() % 6; n > 0; --n) text += kPieces[random() % std::size(kPieces)];
      traced.lines.clear();
      const Value decoded = callGlobal(engine, decoder, {newString(engine, text)});
      if (decoded.is(Tag::String)) {
        EXPECT_TRUE(traced.lines.empty());
      } else {
        ASSERT_TRUE(decoded.is(Tag::Undefined)) << decoder;
        EXPECT_EQ(traced.lines, std::vector<std::string>{"Invalid URI string"}) << decoder;
      }
    }
  }
}

constexpr std::string_view kCountedConversion =
    "var conversions = 0;\n"
    "var counted = new Object();\n"
    "counted.toString = function() { conversions = conversions + 1; return \"counted\"; };\n"
    "trace(counted, counted);\n";

TEST(Trace, ConvertsItsArgumentsOnlyForAnOpenTraceStream) {
  TracedEngine silent(false);
  ASSERT_TRUE(silent.engine);
  ASSERT_TRUE(runSourceText(*silent.engine, kCountedConversion)) << engineMessage(*silent.engine);
  const Value& silentCount = silent.engine->global(silent.engine->intern("conversions"));
  EXPECT_TRUE(silentCount.is(Tag::Integer) && silentCount.integer == 0);

  TracedEngine traced(true);
  ASSERT_TRUE(traced.engine);
  ASSERT_TRUE(runSourceText(*traced.engine, kCountedConversion)) << engineMessage(*traced.engine);
  const Value& tracedCount = traced.engine->global(traced.engine->intern("conversions"));
  EXPECT_TRUE(tracedCount.is(Tag::Integer) && tracedCount.integer == 2);
  EXPECT_EQ(traced.lines, std::vector<std::string>{"countedcounted"});
}

}  // namespace
}  // namespace plumet::script
