/*
 * Tests the conversion between script values and the XML text exchanged with the movie:
 * writeXmlValue renders a value, readXmlValue parses one back, and writeXmlRequest and
 * readXmlRequest wrap a named call around a list of values. Every test shares the fixture's one
 * traced engine, so values made by evaluating script source and values read from XML live in the
 * same engine. The fixture turns results into short comparable strings: written gives the XML for
 * a script's last expression, and read gives a type name plus the engine's own text for the value,
 * or "unreadable" when parsing fails.
 */
#include "projector/xml_values.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/text.h"
#include "script/library/script_runner.h"
#include "script/runtime/arrays.h"
#include "script/runtime/conversions.h"
#include "script/runtime/strings.h"
#include "support/script_engine.h"

namespace plumet::projector {
namespace {

using script::Tag;
using script::Value;

class XmlValuesTest : public ::testing::Test {
 protected:
  // The value of the script's last expression.
  Value evaluate(std::string_view source) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void; on failure the engine's message is attached and the result is still
    // returned.
    EXPECT_TRUE(script::runSourceText(engine(), source)) << script::engineMessage(engine());
    return script::engineResult(engine());
  }
  // Runs the source, then writes whatever value its last expression left.
  std::string written(std::string_view source) { return writeXmlValue(engine(), evaluate(source)); }
  // The value read back, as the script's own text for it.
  std::string read(std::string_view xml) {
    const auto value = readXmlValue(engine(), xml);
    // An empty result means the XML held no readable value; mapping it to a word lets the case
    // tables compare failures like any other outcome.
    if (!value) return "unreadable";
    return describe(*value);
  }
  std::string describe(const Value& value) {
    // Arrays show only their length, so "Array[6]" says the highest index read was 5, whatever the
    // elements are.
    if (value.tag == Tag::Array) return "Array[" + std::to_string(value.array->length) + "]";
    // There is no entry for host objects, so kTypes.at throws std::out_of_range for them and the
    // test fails instead of printing a wrong name; arrays never get here because of the line
    // above.
    static const std::map<Tag, std::string> kTypes = {
        {Tag::Undefined, "Undefined"}, {Tag::Null, "Null"}, {Tag::Boolean, "Boolean"}, {Tag::Integer, "Integer"},
        {Tag::Float, "Float"},         {Tag::NaN, "NaN"},   {Tag::String, "String"},   {Tag::Object, "Object"},
    };
    return kTypes.at(value.tag) + " " + script::toAnsi(engine(), value);
  }
  script::Engine& engine() { return *traced.engine; }

  test::TracedEngine traced;
};

TEST_F(XmlValuesTest, ScriptValuesAreWrittenAsTheMovieReadsThem) {
  // Each source's last value must be written as exactly this XML. 9007199254740993 is 2^53 + 1,
  // which a double cannot hold, so its exact digits show large integers are written without
  // rounding. The empty string goes out as <string>null</string>, the same text the reading test
  // turns back into an empty string. A sparse array writes only the indices that were set. In the
  // cyclic case the array's second visit to itself is written as <undefined/>.
  const struct {
    const char* source;
    const char* xml;
  } cases[] = {
      {"undefined", "<undefined/>"},
      {"null", "<null/>"},
      {"true", "<true/>"},
      {"9007199254740993", "<number>9007199254740993</number>"},
      {"0.1", "<number>0.1</number>"},
      // All the digits travel, not the six of "%g".
      {"1234567.25", "<number>1234567.25</number>"},
      {"1 / 0", "<number>Infinity</number>"},
      {"0 / 0", "<number>NaN</number>"},
      {"'a<b'", "<string>a&lt;b</string>"},
      {"''", "<string>null</string>"},
      // Each character escaped once, ampersands first.
      {"'&lt; \"x\" \\'y\\' >'", "<string>&amp;lt; &quot;x&quot; &apos;y&apos; &gt;</string>"},
      {"'\xC3\xA9\xE4\xB8\xAD'", "<string>\xC3\xA9\xE4\xB8\xAD</string>"},
      {"a = []; a[5] = 'f'; a[0] = 0; a",
       "<array><property id=\"0\"><number>0</number></property>"
       "<property id=\"5\"><string>f</string></property></array>"},
      {"o = new Object(); o.x = 1; o['a<b'] = [true]; o",
       "<object><property id=\"x\"><number>1</number></property>"
       "<property id=\"a&lt;b\"><array><property id=\"0\"><true/></property></array></property></object>"},
      // A container inside itself goes once, not for ever.
      {"c = [1]; c[1] = c; c",
       "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><undefined/></property></array>"},
  };
  for (const auto& c : cases) {
    // Puts the source into any failure message from this iteration, since the table runs inside
    // one test.
    SCOPED_TRACE(c.source);
    EXPECT_EQ(written(c.source), c.xml);
  }
}

TEST_F(XmlValuesTest, HostObjectsTravelAsHandlesThatStayUntilReleased) {
  // A Date is a host object, which the writer cannot describe element by element and so sends as a
  // handle.
  const Value date = evaluate("new Date(0)");
  ASSERT_EQ(date.tag, Tag::HostObject);
  // The same value written twice must give two different texts, one handle each.
  const std::string first = writeXmlValue(engine(), date), second = writeXmlValue(engine(), date);
  ASSERT_NE(first, second) << "each time a new handle";
  // The written handle reads back as an integer value, and its integer field is the handle number
  // the pin functions take.
  const auto handleOf = [&](const std::string& xml) {
    return static_cast<uint32_t>(readXmlValue(engine(), xml)->integer);
  };
  // Releasing the first handle removes only that one: the second still finds the pinned value, and
  // it still refers to the same host object as the Date.
  script::unpinValue(engine(), handleOf(first));
  EXPECT_FALSE(script::findPinnedValue(engine(), handleOf(first)));
  ASSERT_TRUE(script::findPinnedValue(engine(), handleOf(second)));
  EXPECT_EQ(script::findPinnedValue(engine(), handleOf(second))->host, date.host);
}

TEST_F(XmlValuesTest, TheMoviesValuesAreReadAsScriptValues) {
  // Each XML text must read as this type and text. Numbers without a fraction or exponent read as
  // Integer, those with one as Float, and "d" is accepted as an exponent letter, so 2.5d1 is 25.
  // An empty number is Integer 0, while trailing letters give NaN rather than a failure. Element
  // names match regardless of case. In arrays the length is one past the highest valid index, and
  // negative or non-numeric ids do not count towards it; a __proto__ id still leaves an ordinary
  // object.
  const struct {
    const char* xml;
    const char* value;
  } cases[] = {
      {"<number>12</number>", "Integer 12"},
      {"<number>-7</number>", "Integer -7"},
      {"<number>1e3</number>", "Float 1000"},
      {"<number>2.5d1</number>", "Float 25"},
      {"<number>-Infinity</number>", "Float -1.#INF"},
      {"<number></number>", "Integer 0"},
      {"<number>abc</number>", "NaN NaN"},
      {"<number>12abc</number>", "NaN NaN"},
      {"<string>null</string>", "String "},
      {"<string/>", "String "},
      {"<string>a&amp;lt;b &quot;c&quot;</string>", "String a&lt;b \"c\""},
      {"<STRING>x</STRING>", "String x"},
      {"<true/>", "Boolean true"},
      {"<undefined/>", "Undefined undefined"},
      {"<array><property id=\"0\"><null/></property><property id=\"5\"><false/></property></array>", "Array[6]"},
      {"<array><property id=\"-1\"><null/></property><property id=\"x\"><null/></property></array>", "Array[0]"},
      {"<object><property id=\"__proto__\"><number>1</number></property></object>", "Object [object Object]"},
      // What no value is.
      {"<date>1</date>", "unreadable"},
      {"<string>&nbsp;</string>", "unreadable"},
      {"<string>&#60;</string>", "unreadable"},
      {"<!DOCTYPE s [<!ENTITY e \"x\">]><string>x</string>", "unreadable"},
      {"<string>a</string><string>b</string>", "unreadable"},
      {"<string>a", "unreadable"},
      {"", "unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(read(c.xml), c.value);
  }
}

TEST_F(XmlValuesTest, NestingBeyondTheLimitIsUnreadableNotACrash) {
  // Builds `levels` arrays, each holding the next at index 0, with null innermost; the value depth
  // is therefore levels + 1.
  const auto nested = [](int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += "<array><property id=\"0\">";
      close += "</property></array>";
    }
    return open + "<null/>" + close;
  };
  // Exactly kMaxXmlNesting levels are read; one more is refused, and so is a depth far past the
  // limit, which must fail cleanly instead of running out of stack.
  EXPECT_EQ(read(nested(kMaxXmlNesting)), "Array[1]");
  EXPECT_EQ(read(nested(kMaxXmlNesting + 1)), "unreadable");
  EXPECT_EQ(read(nested(20000)), "unreadable");
}

TEST_F(XmlValuesTest, ValuesComeBackAsTheyWent) {
  // The value mixes an object, an array with a nested array, a string needing escaping, null,
  // false and a negative float.
  const Value sent = evaluate("o = new Object(); o.list = [1, 'two & three', [false, null]]; o.n = -1.5; o");
  const auto back = readXmlValue(engine(), writeXmlValue(engine(), sent));
  ASSERT_TRUE(back);
  // Compares the XML of both rather than the values, so the whole nested structure and every
  // scalar are checked at once.
  EXPECT_EQ(writeXmlValue(engine(), *back), writeXmlValue(engine(), sent));
}

TEST_F(XmlValuesTest, RequestsCarryTheNameAndTheArguments) {
  // Arguments made directly, without running a script: an integer and a string.
  const Value arguments[] = {Value::fromInteger(3), script::stringFromAnsi(engine(), "x")};
  // The quote in the name must be escaped once inside the name attribute, and the arguments follow
  // in order inside <arguments>.
  const std::string request = writeXmlRequest(engine(), "say\"hi", arguments);
  EXPECT_EQ(request,
            "<invoke name=\"say&quot;hi\" returntype=\"xml\"><arguments><number>3</number><string>x</string>"
            "</arguments></invoke>");
  // Reading the request back undoes the escaping, so the name has its plain quote again.
  const auto read = readXmlRequest(engine(), request);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "say\"hi");
  ASSERT_EQ(read->arguments.size(), 2u);
  EXPECT_EQ(describe(read->arguments[1]), "String x");

  // Another root is one value and no name.
  const auto single = readXmlRequest(engine(), "<number>4</number>");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->name, "");
  ASSERT_EQ(single->arguments.size(), 1u);
  // One unknown element inside <arguments> makes the whole request unreadable rather than being
  // skipped.
  EXPECT_FALSE(readXmlRequest(engine(), "<invoke name=\"f\"><arguments><bogus/></arguments></invoke>"));
}

}  // namespace
}  // namespace plumet::projector
