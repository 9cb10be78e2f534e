// The two failure kinds of the application package. They are caught at the
// reading operation that raised them and reported there (ApplicationPackage).
#pragma once

#include <stdexcept>
#include <string>

namespace plumet::package {

class CBaseException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // The operating system's text for an error number (errno).
  static CBaseException fromSystemError(int error);
};

// Raised by the packed-block reader and the file extractor.
class CZipException : public CBaseException {
 public:
  using CBaseException::CBaseException;
  static CZipException fromZlibCode(int code);
};

}  // namespace plumet::package
