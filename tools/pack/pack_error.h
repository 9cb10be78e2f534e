// A failed job of plumet-pack. The message is complete ("where: what") and is
// printed as one line on standard error.
#pragma once

#include <stdexcept>

namespace plumet::pack {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace plumet::pack
