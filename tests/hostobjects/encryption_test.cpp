/*
 * Tests the script Encryption object: MD5 of text and files, DES and Blowfish encoding of text,
 * and encFile/decFile on real files in the fixture's temporary directory host.dir. fileCall builds
 * the script from a password and two full paths, and the tests then read the written files
 * directly. Text encoding pads to 8-byte blocks: 8 bytes give 12 characters and 16 give 24. A
 * sealed file is the padded body plus one more 8-byte block. The damaged-file case relies on that
 * block recording the plain length.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "host_objects_fixture.h"
#include "hostobjects/data_cipher.h"
#include "support/files.h"

namespace plumet::hostobjects {
namespace {

class EncryptionTest : public HostObjectsTest {
 protected:
  // Full path of a name inside the temporary directory.
  std::string path(const char* name) { return (host.dir / name).string(); }
  // A call of one of the file methods with its three arguments.
  std::string fileCall(const char* method, const char* password, const char* source, const char* target) {
    // Arguments are pasted between single quotes without escaping, so passwords and names here
    // must not contain a quote.
    return evaluate(std::string("Encryption.") + method + "('" + password + "', '" + path(source) + "', '" +
                    path(target) + "')");
  }
};

TEST_F(EncryptionTest, TextMethods) {
  // Worked lengths: 'abc' pads to one 8-byte block, 12 characters; '12345678' fills one block;
  // '123456789' needs two, 24 characters; an empty text encodes to empty. Wrong types or too few
  // arguments give null for the text methods and false for encFile.
  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"String(Encryption)", "[object Encrpytion]"},
      {"String(new Encryption())", "[object Encrpytion]"},
      {"Encryption.md5('')", "d41d8cd98f00b204e9800998ecf8427e"},
      {"new Encryption().md5('abc')", "900150983cd24fb0d6963f7d28e17f72"},
      // UTF-8 bytes: the digest of "\xc3\xa9".
      {"Encryption.md5('\\u00e9')", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
      {"Encryption.desEncode('pw', 'abc').length", "12"},
      {"Encryption.desDecode('pw', Encryption.desEncode('pw', 'abc'))", "abc"},
      {"Encryption.desEncode('pw', '')", ""},
      {"Encryption.blowfishEncode('pw', '12345678').length", "12"},
      {"Encryption.blowfishEncode('pw', '123456789').length", "24"},
      {"Encryption.blowfishDecode('pw', Encryption.blowfishEncode('pw', 'caf\\u00e9 \xe4\xb8\xad'))",
       "caf\u00e9 \u4e2d"},
      {"Encryption.blowfishEncode('pw', 'x') == Encryption.blowfishEncode('px', 'x')", "false"},
      {"Encryption.desDecode('pw', 'not base64!') == null", "false"},
      // Wrong or missing arguments give null (not undefined).
      {"Encryption.md5(5) === null", "true"},
      {"Encryption.md5() === null", "true"},
      {"Encryption.desEncode('pw') === null", "true"},
      {"Encryption.desDecode(1, 'x') === null", "true"},
      {"Encryption.blowfishEncode('pw', null) === null", "true"},
      {"Encryption.blowfishDecode() === null", "true"},
      {"Encryption.md5File(3) === null", "true"},
      {"Encryption.encFile('pw', 'a')", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(evaluate(c.script), c.expected) << c.script;
}

TEST_F(EncryptionTest, AnotherPasswordGivesOtherText) {
  // Decoding with another password still yields text. It must differ from the original and hold no
  // NUL byte, even though the decoded bytes are arbitrary.
  const std::string sealed = evaluate("Encryption.desEncode('right', 'secret text')");
  const std::string wrong = evaluate("Encryption.desDecode('wrong', '" + sealed + "')");
  EXPECT_NE(wrong, "secret text");
  EXPECT_EQ(wrong.find('\0'), std::string::npos);
}

TEST_F(EncryptionTest, TheFixedKeyIsTheProjectsSetting) {
  const std::string withDefault = evaluate("Encryption.blowfishEncode('pw', 'text')");
  // After the key change, Blowfish output must differ from the default key's output.
  host.keys.cipherKey[5] ^= 2;  // the lowest bit of each byte is DES parity
  EXPECT_NE(evaluate("Encryption.blowfishEncode('pw', 'text')"), withDefault);
  // Both sides run after the key change, so this only shows that DES encoding repeats for one
  // password and key.
  EXPECT_EQ(evaluate("Encryption.desEncode('pw', 'text')"), evaluate("Encryption.desEncode('pw', 'text')"));
}

TEST_F(EncryptionTest, Md5OfFiles) {
  test::writeFile(host.dir / "abc.txt", "abc");
  test::writeFile(host.dir / "big.bin", std::string(10000, 'z'));
  EXPECT_EQ(evaluate("Encryption.md5File('" + path("abc.txt") + "')"), "900150983cd24fb0d6963f7d28e17f72");
  const std::vector<uint8_t> big(10000, 'z');
  // The expected digest is computed in C++ with the same md5 and hexDigest helpers over the same
  // 10000 bytes.
  EXPECT_EQ(evaluate("Encryption.md5File('" + path("big.bin") + "')"), hexDigest(md5(big)));
  // A path that does not exist gives null.
  EXPECT_EQ(evaluate("Encryption.md5File('" + path("missing") + "') === null"), "true");
  // A directory is refused like an absent file.
  EXPECT_EQ(evaluate("Encryption.md5File('" + host.dir.path().string() + "') === null"), "true");
}

TEST_F(EncryptionTest, FilesEncryptAndDecryptAtEverySize) {
  // Sizes around the 8-byte block and around 4096, with empty included.
  for (const size_t size : {0, 1, 8, 10, 4095, 4096, 4097}) {
    std::string content(size, '\0');
    // The pattern i*13+5, cut to a byte, gives neighbouring bytes different values, so a block out
    // of place changes the result.
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 13 + 5);
    test::writeFile(host.dir / "plain", content);
    ASSERT_EQ(fileCall("encFile", "pw", "plain", "sealed"), "true") << size;
    // Worked sizes: 0 gives 0 + 8 = 8, 8 gives 8 + 8 = 16, and 10 pads to 16, giving 24.
    EXPECT_EQ(test::readFile(host.dir / "sealed").size(), (size + 7) / 8 * 8 + 8) << size;
    ASSERT_EQ(fileCall("decFile", "pw", "sealed", "opened"), "true") << size;
    EXPECT_EQ(test::readText(host.dir / "opened"), content) << size;
  }
}

TEST_F(EncryptionTest, OneFileAsSourceAndTargetIsTransformedInPlace) {
  test::writeFile(host.dir / "data", "ten bytes!");
  ::chmod((host.dir / "data").c_str(), 0640);
  ASSERT_EQ(fileCall("encFile", "pw", "data", "data"), "true");
  // Ten bytes pad to 16, plus the 8-byte trailer block: 24.
  EXPECT_EQ(test::readFile(host.dir / "data").size(), 24u);
  ASSERT_EQ(fileCall("decFile", "pw", "data", "data"), "true");
  EXPECT_EQ(test::readText(host.dir / "data"), "ten bytes!");
  struct stat status {};
  ASSERT_EQ(::stat((host.dir / "data").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host.dir.path()), {}), 1);
}

TEST_F(EncryptionTest, DamagedFilesAndWrongPasswords) {
  test::writeFile(host.dir / "plain", "the plain text");
  ASSERT_EQ(fileCall("encFile", "pw", "plain", "sealed"), "true");
  // The format has no check of the password: other bytes of the same length.
  ASSERT_EQ(fileCall("decFile", "other", "sealed", "opened"), "true");
  // The 14 bytes come back at their own length without the right password.
  EXPECT_EQ(test::readFile(host.dir / "opened").size(), 14u);
  EXPECT_NE(test::readText(host.dir / "opened"), "the plain text");

  std::vector<uint8_t> sealed = test::readFile(host.dir / "sealed");
  sealed.back() = 0x40;  // a length far beyond the body
  test::writeFile(host.dir / "damaged", sealed);
  // Seven bytes cannot hold even the trailer block.
  test::writeFile(host.dir / "short", "1234567");
  test::writeFile(host.dir / "target", "untouched");
  EXPECT_EQ(fileCall("decFile", "pw", "damaged", "target"), "false");
  EXPECT_EQ(fileCall("decFile", "pw", "short", "target"), "false");
  EXPECT_EQ(fileCall("decFile", "pw", "missing", "target"), "false");
  EXPECT_EQ(fileCall("encFile", "pw", "missing", "target"), "false");
  // Failed decodes and encodes leave an existing target as it was.
  EXPECT_EQ(test::readText(host.dir / "target"), "untouched");
  // A target inside a folder that does not exist makes encFile answer false.
  EXPECT_EQ(fileCall("encFile", "pw", "plain", "no/such/folder"), "false");
}

}  // namespace
}  // namespace plumet::hostobjects
