// Arbitrary bytes as an encrypted data file and as an encrypted text, opened
// with the password they were made with or another (the first byte picks).
// Nothing may crash; what opens has the length its trailer gives, and
// anything sealed opens again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "hostobjects/data_cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plumet::hostobjects;
  if (size == 0) return 0;
  constexpr std::string_view kPasswords[] = {"plumet-data", "wrong", "", "a much longer password than most"};
  const std::string_view password = kPasswords[data[0] % std::size(kPasswords)];
  const std::span<const uint8_t> input(data + 1, size - 1);
  const BlowfishKey key = blowfishKey(password, plumet::package::kDefaultDataCipherKey);

  if (const auto opened = openData(key, input)) {
    uint64_t stored = 0;
    for (size_t i = 0; i < 8; ++i) stored |= static_cast<uint64_t>(input[input.size() - 8 + i]) << (8 * i);
    if (opened->size() != stored) std::abort();
  }
  if (openData(key, sealData(key, input)) != std::vector<uint8_t>(input.begin(), input.end())) std::abort();

  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  desCipher(desKeyMaterial(password), base64Decode(text), CipherDirection::kDecrypt);
  blowfishCipher(key, base64Decode(text), CipherDirection::kDecrypt);
  return 0;
}
