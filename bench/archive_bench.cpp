// Extracting a whole archive to disk against the bare cost of its zlib
// streams: stock zlib inflating the same streams into memory with a CRC-32.
// The target is a ratio of at most 1.0, file writes included; bench/README.md
// keeps the figures.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "package/archive.h"
#include "package/stream.h"

namespace fs = std::filesystem;
using namespace plumet::package;

namespace {

// 100 << 20 is 104,857,600 bytes of uncompressed content: a fifth goes into small files and eight
// large files take a tenth each, so the total ends at 100 MiB plus whatever the last small file
// overshoots its fifth.
constexpr uint64_t kTotalContent = 100ull << 20;

// Where one zlib stream lies in the projector bytes and its sizes before and after inflating; the
// in-memory and write-only benchmarks replay the fixture's files from these spans alone.
struct StreamSpan {
  // Points at the first byte of the compressed stream, past the size field and before the 4-byte
  // CRC that follows it.
  size_t offset;  // into the projector bytes
  size_t compressedSize;
  // Uncompressed size: the output buffer size for uncompress and the byte count each write-only
  // file repeats.
  size_t contentSize;
};

class Fixture {
 public:
  // Built on first call, which every benchmark makes before its timed loop, so writing the fixture
  // is never timed; all benchmarks then share the same file and spans.
  static Fixture& instance() {
    static Fixture fixture;
    return fixture;
  }

  const fs::path& projector() const { return projector_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const std::vector<StreamSpan>& streams() const { return streams_; }
  uint64_t contentBytes() const { return contentBytes_; }
  // Clears what the previous iteration left; the folder itself is not created here, so callers
  // that need it must create it.
  fs::path freshRunFolder() {
    fs::remove_all(root_ / "run");
    return root_ / "run";
  }

  // The error_code overload does not throw, so a failed removal at exit is ignored.
  ~Fixture() {
    std::error_code error;
    fs::remove_all(root_, error);
  }

 private:
  // mkdtemp replaces the trailing XXXXXX in place, hence the writable copy of the pattern; build()
  // then writes the projector inside the new folder.
  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "plumet-archive-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    projector_ = root_ / "projector";
    build();
  }

  // Fast deterministic filler; the benchmark only needs incompressible bytes.
  uint64_t nextRandom() {
    // Xorshift steps with shifts 13, 7 and 17; the fixed seed in state_ makes every run build
    // byte-identical content.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }

  // Kind 0 is text drawn from twelve words and compresses well, kind 1 is raw generator output,
  // anything else is zeros, so the streams cover three very different inflate workloads.
  std::vector<uint8_t> content(int kind, size_t size) {
    static const char* const words[] = {"movie ",    "frame ",  "script ",    "the ",     "window ", "player ",
                                        "settings ", "<value>", "</value>\n", "archive ", "of ",     "data "};
    std::vector<uint8_t> out;
    out.reserve(size);
    if (kind == 0) {
      while (out.size() < size) {
        for (const char* c = words[nextRandom() % 12]; *c && out.size() < size; ++c) out.push_back(uint8_t(*c));
      }
    } else if (kind == 1) {
      while (out.size() < size) out.push_back(static_cast<uint8_t>(nextRandom()));
    } else {
      out.resize(size, 0);
    }
    return out;
  }

  // Appends one file entry: a leading 0 (the folder entries in build() start with 1), the name, a
  // size, the level-6 zlib stream, then the CRC-32 of the uncompressed data. The size counts the
  // stream plus that 4-byte CRC, so a 10,000-byte stream stores 10,004.
  void addFile(std::vector<uint8_t>& folder, const std::string& name, const std::vector<uint8_t>& data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> compressed(length);
    compress2(compressed.data(), &length, data.data(), static_cast<uLong>(data.size()), 6);
    compressed.resize(length);
    appendU32(folder, 0);
    appendArchiveString(folder, name);
    appendU32(folder, static_cast<uint32_t>(compressed.size() + 4));
    // The offset is relative to this folder's own vector; build() shifts it to an absolute
    // position in bytes_.
    pending_.push_back({folder.size(), compressed.size(), data.size()});
    folder.insert(folder.end(), compressed.begin(), compressed.end());
    appendU32(folder, static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
    contentBytes_ += data.size();
  }

  void build() {
    // Many small files of every kind in one folder, a few large ones at the top.
    std::vector<uint8_t> small;
    // Files of 1,000 to 30,999 bytes, cycling kinds 0, 1, 2, until the running total reaches 20
    // MiB; at about 16,000 bytes on average that is some 1,300 files.
    for (int i = 0; contentBytes_ < kTotalContent / 5; ++i) {
      addFile(small, "file" + std::to_string(i) + ".dat", content(i % 3, 1000 + nextRandom() % 30000));
    }
    const size_t smallStreams = pending_.size();
    std::vector<uint8_t> top;
    appendU32(top, 1);
    appendArchiveString(top, "small");
    appendU32(top, static_cast<uint32_t>(small.size()));
    const size_t smallOffset = top.size();
    top.insert(top.end(), small.begin(), small.end());
    // The small files' offsets were measured from the start of small, so each gets the position
    // where small's bytes now begin inside top.
    for (size_t i = 0; i < smallStreams; ++i) pending_[i].offset += smallOffset;
    // Eight 10 MiB files, three text, three random and two zero-filled, written straight into top
    // so their offsets are already relative to it.
    const uint64_t large = kTotalContent / 10;
    const int largeKinds[] = {0, 0, 0, 1, 1, 1, 2, 2};
    for (int i = 0; i < 8; ++i) addFile(top, "large" + std::to_string(i) + ".bin", content(largeKinds[i], large));

    std::vector<uint8_t> archive = {'M', 'V', 'A', 0};
    appendU32(archive, 1);
    appendArchiveString(archive, "Application");
    appendU32(archive, static_cast<uint32_t>(top.size()));
    // 4096 filler bytes go ahead of the archive so it does not start at offset 0 of the file;
    // contentOffset is where top's first byte lands in bytes_.
    const size_t prefix = 4096;
    const size_t contentOffset = prefix + archive.size();
    archive.insert(archive.end(), top.begin(), top.end());

    bytes_.assign(prefix, 0x90);
    bytes_.insert(bytes_.end(), archive.begin(), archive.end());
    appendU32(bytes_, static_cast<uint32_t>(archive.size()));
    appendU32(bytes_, 1);
    // Adds contentOffset to every span, turning offsets relative to top into absolute positions in
    // bytes_, which BM_InflateInMemory reads directly.
    for (auto stream : pending_) {
      stream.offset += contentOffset;
      streams_.push_back(stream);
    }
    std::ofstream(projector_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  }

  fs::path root_;
  fs::path projector_;
  std::vector<uint8_t> bytes_;
  std::vector<StreamSpan> pending_;
  std::vector<StreamSpan> streams_;
  uint64_t contentBytes_ = 0;
  // Must not be zero: xorshift keeps returning zero from a zero state.
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

void BM_ExtractWholeArchive(benchmark::State& state) {
  Fixture& fixture = Fixture::instance();
  for (auto _ : state) {
    // Deleting the previous run's output is kept out of the timing, so each timed iteration pays
    // only for extraction.
    state.PauseTiming();
    const std::string runFolder = fixture.freshRunFolder().string() + "/";
    state.ResumeTiming();
    // An empty returned path counts as a failed extraction.
    const std::string path = extractAdditionalFile(fixture.projector(), "", runFolder);
    if (path.empty()) state.SkipWithError("extraction failed");
  }
  // Throughput is uncompressed content per second, the same measure in every benchmark, so their
  // rates compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.contentBytes()));
}

void BM_InflateInMemory(benchmark::State& state) {
  Fixture& fixture = Fixture::instance();
  std::vector<uint8_t> output;
  for (auto _ : state) {
    // XOR of all per-file CRCs, handed to DoNotOptimize so inflating and checksumming cannot be
    // dropped as unused.
    uint32_t crcs = 0;
    for (const StreamSpan& stream : fixture.streams()) {
      // One buffer serves all streams and iterations; its capacity reaches the largest file once,
      // after which resizing to contentSize no longer allocates.
      output.resize(stream.contentSize);
      uLongf length = static_cast<uLongf>(output.size());
      if (uncompress(output.data(), &length, fixture.bytes().data() + stream.offset,
                     static_cast<uLong>(stream.compressedSize)) != Z_OK) {
        state.SkipWithError("inflate failed");
      }
      crcs ^= static_cast<uint32_t>(crc32(0, output.data(), static_cast<uInt>(length)));
    }
    benchmark::DoNotOptimize(crcs);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.contentBytes()));
}

// Reads and inflates every entry from the projector file as inflate does,
// counting the content instead of writing it.
template <typename Inflate>
void inflateEntriesFromFile(benchmark::State& state, Inflate inflate) {
  Fixture& fixture = Fixture::instance();
  for (auto _ : state) {
    // Opening the file and locating the archive happen inside every iteration, so their cost
    // counts as it does for extraction.
    auto stream = FileStream::open(fixture.projector());
    const auto archive = locateArchive(*stream);
    uint64_t total = 0;
    // Only adds up the sizes of the pieces it is given, so nothing is copied or written.
    const std::function<bool(std::span<const uint8_t>)> count = [&](std::span<const uint8_t> piece) {
      total += piece.size();
      return true;
    };
    walkTree(*stream, topFolder(*archive), [&](const ArchiveEntry& entry, const std::string&) {
      if (!entry.isFolder && !inflate(*stream, entry, count)) state.SkipWithError("inflate failed");
      return true;
    });
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.contentBytes()));
}

// The extractor's own reading and whole-entry inflating, with the writes left
// out: separates what the file writes cost from what inflating costs.
void BM_InflateWholeEntriesFromFile(benchmark::State& state) {
  // Constructed once outside the timed loop and reused for every entry and iteration.
  WholeEntryInflater inflater;
  inflateEntriesFromFile(state, [&](ByteStream& stream, const ArchiveEntry& entry, const auto& sink) {
    return inflater.inflate(stream, entry, sink);
  });
}

// The 4096-byte streaming path that entries above the whole-entry bound take.
void BM_InflateEntriesFromFile(benchmark::State& state) {
  inflateEntriesFromFile(state, inflateFileEntry);
}

// Writing the same number of files with the same sizes, nothing inflated:
// the floor the file system sets under any extraction.
void BM_WriteFilesOnly(benchmark::State& state) {
  Fixture& fixture = Fixture::instance();
  // Written in chunks of at most 1 MiB: a 10 MiB file takes ten full writes, a 20,000-byte file
  // one partial write.
  const std::vector<char> block(1 << 20, 'x');
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path folder = fixture.freshRunFolder();
    // fopen does not create folders, so the freshly cleared run folder is made here, outside the
    // timing.
    fs::create_directories(folder);
    state.ResumeTiming();
    int index = 0;
    for (const StreamSpan& stream : fixture.streams()) {
      // Files are named by index in one flat folder; mode wbx fails if the name exists, which the
      // cleared folder rules out.
      std::FILE* file = std::fopen((folder / std::to_string(index++)).c_str(), "wbx");
      for (size_t left = stream.contentSize; left > 0;) {
        const size_t n = std::min(left, block.size());
        std::fwrite(block.data(), 1, n, file);
        left -= n;
      }
      std::fclose(file);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fixture.contentBytes()));
}

// Real time rather than CPU time, since the extraction and write benchmarks spend time waiting on
// the file system; each runs for at least 3 s.
BENCHMARK(BM_ExtractWholeArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_InflateWholeEntriesFromFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_InflateEntriesFromFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_InflateInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_WriteFilesOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Keeps each benchmark's mean real time so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps the mean real seconds per iteration of each plain run, ignoring aggregate rows, then
  // hands the runs on so the usual console table still prints.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        const std::string name = run.benchmark_name();
        // Cutting at the first '/' drops suffixes such as /min_time:3.000/real_time, so the key is
        // the bare name the printing methods look up; a later run of the same name overwrites it.
        times_[name.substr(0, name.find('/'))] = run.real_accumulated_time / run.iterations;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void printRatio(const char* over, const char* under) const {
    // Prints nothing when either benchmark was filtered out. With 0.300 s over 0.250 s the line
    // ends in 1.20.
    if (!times_.count(over) || !times_.count(under)) return;
    const double a = times_.at(over), b = times_.at(under);
    std::printf("%s / %s = %.3f s / %.3f s = %.2f\n", over, under, a, b, a / b);
  }

  // Extraction against inflating in memory plus the file system's own cost
  // of writing the same files: what the extractor adds over both.
  void printOverhead() const {
    for (const char* name : {"BM_ExtractWholeArchive", "BM_InflateInMemory", "BM_WriteFilesOnly"}) {
      if (!times_.count(name)) return;
    }
    const double extract = times_.at("BM_ExtractWholeArchive");
    // 0.500 s of extraction over 0.250 s inflating plus 0.200 s writing gives 1.11.
    const double floor = times_.at("BM_InflateInMemory") + times_.at("BM_WriteFilesOnly");
    std::printf("extract / (inflate in memory + write only) = %.3f s / %.3f s = %.2f\n", extract, floor,
                extract / floor);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // If no benchmark ran, Fixture::instance() builds the fixture here, so the size line always
  // prints.
  std::printf("content %.1f MB in %zu files, archive %.1f MB\n", Fixture::instance().contentBytes() / 1048576.0,
              Fixture::instance().streams().size(), Fixture::instance().bytes().size() / 1048576.0);
  // Extraction against bare zlib, then against the extractor's own inflating without writes, then
  // the streaming path against bare zlib.
  reporter.printRatio("BM_ExtractWholeArchive", "BM_InflateInMemory");
  reporter.printRatio("BM_ExtractWholeArchive", "BM_InflateWholeEntriesFromFile");
  reporter.printRatio("BM_InflateEntriesFromFile", "BM_InflateInMemory");
  reporter.printOverhead();
  benchmark::Shutdown();
  return 0;
}
