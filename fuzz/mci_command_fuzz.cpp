// Arbitrary text as an MCI command string: it parses into a command or an
// error number that has a text; a command names a device, and a status or
// capability command asks an item. Nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "platform/mci.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plumet::platform;
  const auto parsed = parseMciCommand(std::string_view(reinterpret_cast<const char*>(data), size));
  if (const uint32_t* error = std::get_if<uint32_t>(&parsed)) {
    if (mciErrorText(*error).empty()) __builtin_trap();
    return 0;
  }
  const MciCommandString& command = std::get<MciCommandString>(parsed);
  if (command.device.empty()) __builtin_trap();
  if (command.message == mci::kStatus && !(command.flags & mci::kStatusItem)) __builtin_trap();
  if (command.message == mci::kGetDevCaps && !(command.flags & mci::kGetDevCapsItem)) __builtin_trap();
  return 0;
}
