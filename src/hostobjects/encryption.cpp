// Encryption: MD5 digests of texts and files, Triple-DES and Blowfish texts
// in Base64, and Blowfish-encrypted files. Used through its class value;
// instances made with `new` hold nothing and answer the same.
#include <filesystem>
#include <fstream>
#include <memory>

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include "hostobjects/data_cipher.h"
#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "platform/file_content.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using script::NativeCall;
using script::Value;

std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view textOf(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

BlowfishKey blowfishKeyOf(NativeCall& call, std::string_view password) {
  return blowfishKey(password, call.classData<HostContext*>()->dataKeys().cipherKey);
}

// Deciphered text ends at its first zero byte, where the padding starts.
Value textUpToZero(NativeCall& call, std::span<const uint8_t> bytes) {
  const std::string_view text = textOf(bytes);
  return script::stringFromAnsi(call.engine, text.substr(0, text.find('\0')));
}

void md5Text(NativeCall& call) {
  const auto text = stringArgument(call, 1);
  call.result = text ? script::stringFromAnsi(call.engine, hexDigest(md5(bytesOf(*text)))) : Value::null();
}

void md5File(NativeCall& call) {
  call.result = Value::null();
  const auto path = stringArgument(call, 1);
  std::error_code error;
  if (!path || std::filesystem::is_directory(*path, error)) return;
  std::ifstream file(*path, std::ios::binary);
  if (!file) return;
  CryptoPP::Weak::MD5 hash;
  char chunk[4096];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    hash.Update(reinterpret_cast<const uint8_t*>(chunk), static_cast<size_t>(file.gcount()));
  }
  if (file.bad()) return;
  Md5Digest digest;
  hash.Final(digest.data());
  call.result = script::stringFromAnsi(call.engine, hexDigest(digest));
}

// The password and the text, or nullopt when either is no string.
struct TextJob {
  std::string password, text;
};
// The result stays Null unless both are strings.
std::optional<TextJob> textJob(NativeCall& call) {
  call.result = Value::null();
  auto password = stringArgument(call, 1);
  auto text = stringArgument(call, 2);
  if (!password || !text) return std::nullopt;
  return TextJob{std::move(*password), std::move(*text)};
}

void desEncode(NativeCall& call) {
  const auto job = textJob(call);
  if (!job) return;
  const auto sealed = desCipher(desKeyMaterial(job->password), bytesOf(job->text), CipherDirection::kEncrypt);
  call.result = script::stringFromAnsi(call.engine, base64Encode(sealed));
}

void desDecode(NativeCall& call) {
  const auto job = textJob(call);
  if (!job) return;
  call.result =
      textUpToZero(call, desCipher(desKeyMaterial(job->password), base64Decode(job->text), CipherDirection::kDecrypt));
}

void blowfishEncode(NativeCall& call) {
  const auto job = textJob(call);
  if (!job) return;
  const auto sealed = blowfishCipher(blowfishKeyOf(call, job->password), bytesOf(job->text), CipherDirection::kEncrypt);
  call.result = script::stringFromAnsi(call.engine, base64Encode(sealed));
}

void blowfishDecode(NativeCall& call) {
  const auto job = textJob(call);
  if (!job) return;
  call.result = textUpToZero(
      call, blowfishCipher(blowfishKeyOf(call, job->password), base64Decode(job->text), CipherDirection::kDecrypt));
}

// The whole source is read before the target is replaced, so one file may
// be both: it is encrypted or decrypted in place.
template <typename Transform>
void transformFile(NativeCall& call, Transform transform) {
  call.result = Value::boolean(false);
  const auto password = stringArgument(call, 1);
  const auto source = stringArgument(call, 2);
  const auto target = stringArgument(call, 3);
  if (!password || !source || !target) return;
  const auto content = platform::readFileContent(*source);
  if (!content) return;
  const std::optional<std::vector<uint8_t>> result = transform(blowfishKeyOf(call, *password), *content);
  call.result = Value::boolean(result && platform::replaceFileContent(*target, *result));
}

void encFile(NativeCall& call) {
  transformFile(
      call, [](const BlowfishKey& key, std::span<const uint8_t> plain) { return std::optional(sealData(key, plain)); });
}

void decFile(NativeCall& call) {
  transformFile(call, openData);
}

// The class's name as scripts have always been shown it.
void encryptionText(NativeCall& call) {
  call.result = script::stringFromAnsi(call.engine, "[object Encrpytion]");
}

constexpr script::MethodEntry kMethods[] = {
    {"md5", md5Text},
    {"md5File", md5File},
    {"desEncode", desEncode},
    {"desDecode", desDecode},
    {"blowfishEncode", blowfishEncode},
    {"blowfishDecode", blowfishDecode},
    {"encFile", encFile},
    {"decFile", decFile},
    {"toString", encryptionText},
};

constexpr script::NativeClass kEncryption{
    .name = "Encryption",
    .methods = kMethods,
    .classMethods = kMethods,
    .construct = constructStateless,
    .otherMembers = script::OtherMembers::Undefined,
};

}  // namespace

void registerEncryption(script::Engine& engine, HostContext& host) {
  script::registerNativeClass(engine, kEncryption, script::owned(std::make_unique<HostContext*>(&host)));
}

}  // namespace plumet::hostobjects
