#include "projector/trace_output.h"

namespace plumet::projector {

namespace {

// Trace files keep the system's CR LF line end, which the tools authors read
// them with expect. A terminal or a pipe on this platform wants a bare LF: a
// CR there shows as noise or breaks line-based tools.
constexpr std::string_view kFileLineEnd = "\r\n";
constexpr std::string_view kTerminalLineEnd = "\n";

}  // namespace

bool TraceOutput::open(const std::filesystem::path& path) {
  close();
  // "e": a program started by "exec" must not inherit the trace file.
  file_.reset(std::fopen(path.c_str(), "wbe"));
  if (file_ == nullptr) return false;
  stream_ = file_.get();
  lineEnd_ = kFileLineEnd;
  return true;
}

void TraceOutput::openStandardOutput() {
  close();
  stream_ = stdout;
  lineEnd_ = kTerminalLineEnd;
}

void TraceOutput::close() {
  file_.reset();
  stream_ = nullptr;
}

void TraceOutput::write(std::string_view line) {
  if (stream_ == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fwrite(lineEnd_.data(), 1, lineEnd_.size(), stream_);
  // Each line reaches the system at once, so a crash loses none of them.
  std::fflush(stream_);
}

}  // namespace plumet::projector
