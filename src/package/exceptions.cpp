/*
 * Builds the package exceptions from error numbers. A system errno becomes its strerror text, and
 * a zlib return code becomes a fixed message. Every code not listed shares one generic text.
 */
#include "package/exceptions.h"

#include <zlib.h>

#include <cstring>

namespace plumet::package {

CBaseException CBaseException::fromSystemError(int error) {
  return CBaseException(std::strerror(error));
}

CZipException CZipException::fromZlibCode(int code) {
  switch (code) {
    case Z_BUF_ERROR:
      return CZipException("There was not enough room in the compress(uncompress) output buffer");
    case Z_MEM_ERROR:
      return CZipException("There was not enough memory for compress(uncompress)");
    case Z_DATA_ERROR:
      return CZipException("The compress(uncompress) input data was corrupted");
    case Z_STREAM_ERROR:
      return CZipException("The compress level parameter is invalid");
    default:
      return CZipException("Compression or uncompression failed");
  }
}

}  // namespace plumet::package
