// Test packages: .tar.gz files whose members are written by python's tarfile,
// an implementation independent of the reader under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files.h"

namespace plumet::test {

// `members` are python statements calling
// add(name, data=b'x', kind=tarfile.REGTYPE, link='').
inline void makeTarGz(const std::filesystem::path& archive, const std::string& members) {
  const std::string program =
      "import io, sys, tarfile\n"
      "t = tarfile.open(sys.argv[1], 'w:gz')\n"
      "def add(name, data=b'x', kind=tarfile.REGTYPE, link=''):\n"
      "    info = tarfile.TarInfo(name); info.type = kind; info.linkname = link; info.size = len(data) if kind == "
      "tarfile.REGTYPE else 0\n"
      "    t.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)\n" +
      members + "\nt.close()\n";
  writeFile(archive.string() + ".py", program);
  ASSERT_EQ(std::system(("python3 '" + archive.string() + ".py' '" + archive.string() + "'").c_str()), 0);
}

}  // namespace plumet::test
