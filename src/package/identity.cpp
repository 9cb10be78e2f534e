/*
 * Packs a registry key and an optional profile name into the ID resource and reads them back.
 * readIdentity rejects any resource whose trailing digest does not match, so a damaged resource
 * gives nullopt rather than a wrong identity. The layout that writeIdentity builds is the one
 * readIdentity takes apart.
 */
#include "package/identity.h"

#include <algorithm>

#include "base/text.h"
#include "package/fingerprint.h"
#include "package/stream.h"

namespace plumet::package {

namespace {

constexpr size_t kTailSize = 32;
constexpr size_t kDigestSize = 16;

}  // namespace

std::optional<Identity> readIdentity(std::span<const uint8_t> resource, std::string_view executableName) {
  if (resource.size() <= kTailSize) return std::nullopt;
  // The digest covers everything except itself, including the 16 unused bytes.
  const auto signedPart = resource.first(resource.size() - kDigestSize);
  const Fingerprint digest = fingerprint(signedPart);
  if (!std::equal(digest.begin(), digest.end(), resource.end() - kDigestSize)) return std::nullopt;

  const auto textBytes = resource.first(resource.size() - kTailSize);
  std::u16string units;
  for (size_t i = 0; i + 1 < textBytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(textBytes[i] | textBytes[i + 1] << 8);
    if (unit == 0) break;
    units += unit;
  }
  const std::string text = text::utf16ToAnsi(units);
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return Identity{text, std::string(executableName)};
  return Identity{text.substr(0, slash), text.substr(slash + 1)};
}

std::vector<uint8_t> writeIdentity(std::string_view registryKey, std::string_view profileName) {
  std::string text(registryKey);
  if (!profileName.empty()) text.append("/").append(profileName);
  std::vector<uint8_t> out;
  for (char16_t unit : text::ansiToUtf16(text)) appendU16(out, unit);
  appendU16(out, 0);
  // Example: key "K" and profile "P" give the units K, /, P and a zero, which is 8 bytes. Sixteen
  // zero bytes make 24, and the digest brings the total to 40.
  out.resize(out.size() + kTailSize - kDigestSize, 0);
  const Fingerprint digest = fingerprint(out);
  out.insert(out.end(), digest.begin(), digest.end());
  return out;
}

}  // namespace plumet::package
