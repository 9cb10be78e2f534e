/*
 * Unit tests for the archive layer, in the order extraction uses it. locateArchive checks the
 * trailer and header of a ByteStream and gives the top folder's content offset and size.
 * FolderWalker steps through one folder's entries within a byte bound. findEntry resolves a
 * request path through nested folders. inflateFileEntry and WholeEntryInflater decompress one file
 * entry into a sink and check its CRC. Inputs are assembled byte by byte with the archive_testing
 * builders, mostly as tables of named cases so that a failure message names its case.
 */
#include "package/archive.h"

#include <gtest/gtest.h>

#include "package/archive_builder.h"
#include "package/exceptions.h"

namespace plumet::package {
namespace {

using namespace archive_testing;

Bytes trailer(uint32_t length, uint32_t flag) {
  // The length field comes first and the flag second, and the trailer closes the file; the locate
  // cases show that the length must count back exactly to the archive's first byte.
  return concat({u32Bytes(length), u32Bytes(flag)});
}

std::string repeatText(std::string_view unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

// ---------------------------------------------------------------------------
// Locating the archive

struct LocateCase {
  std::string name;
  Bytes file;
  bool found;
};

std::vector<LocateCase> locateCases() {
  const Bytes content = fileEntry("a.txt", "hello");
  const Bytes archive = archiveBytes(content);
  // Arbitrary filler standing in for the executable that precedes the archive.
  const Bytes prefix(16, 0xCC);
  const auto withHeader = [&](ArchiveHeader header) { return projectorBytes(archiveBytes(content, header)); };
  const auto withTrailer = [&](uint32_t length, uint32_t flag) {
    return concat({prefix, archive, trailer(length, flag)});
  };
  const uint32_t archiveLength = static_cast<uint32_t>(archive.size());
  // Magic and version are followed by a zero where the top folder name would start, so the header
  // carries no name.
  const Bytes absentTopName = concat({bytesOf(std::string("MVA\0", 4)), u32Bytes(1), u32Bytes(0),
                                      u32Bytes(static_cast<uint32_t>(content.size())), content});
  // The declared content size is one byte more than the content present, so it would run into the
  // trailer.
  const Bytes contentPastEnd = concat({bytesOf(std::string("MVA\0", 4)), u32Bytes(1), nameBytes("Application"),
                                       u32Bytes(static_cast<uint32_t>(content.size() + 1)), content});
  // Only the magic and version bytes are kept, so the header ends before the top folder name.
  const Bytes headerOnly(archive.begin(), archive.begin() + 8);
  return {
      {"valid", withTrailer(archiveLength, 1), true},
      {"any non-zero flag", withTrailer(archiveLength, 0x80000000u), true},
      {"top folder in other case", withHeader({.topFolder = "aPPLICATION"}), true},
      {"no prefix at all", concat({archive, trailer(archiveLength, 1)}), true},
      {"flag zero", withTrailer(archiveLength, 0), false},
      {"empty file", {}, false},
      {"shorter than the trailer", Bytes(7, 1), false},
      {"trailer only", trailer(0, 1), false},
      {"length one before the file start", withTrailer(static_cast<uint32_t>(prefix.size() + archive.size() + 1), 1),
       false},
      {"length far before the file start", withTrailer(0xFFFFFFFFu, 1), false},
      {"length one short", withTrailer(archiveLength - 1, 1), false},
      {"wrong magic", withHeader({.magic = "MVB" + std::string(1, '\0')}), false},
      {"magic without its zero", withHeader({.magic = "MVA1"}), false},
      {"version zero", withHeader({.version = 0}), false},
      {"other top folder", withHeader({.topFolder = "Applications"}), false},
      {"empty top folder name", withHeader({.topFolder = ""}), false},
      {"absent top folder name", projectorBytes(absentTopName), false},
      {"top folder name too long", withHeader({.topFolder = std::string(300, 'A')}), false},
      {"content size reaching into the trailer", projectorBytes(contentPastEnd), false},
      {"header cut after the version", projectorBytes(headerOnly), false},
  };
}

TEST(ArchiveLocate, AcceptsOnlyWellFormedTrailerAndHeader) {
  for (const auto& c : locateCases()) {
    MemoryStream stream(c.file);
    EXPECT_EQ(locateArchive(stream).has_value(), c.found) << c.name;
  }
}

TEST(ArchiveLocate, GivesTheTopFolderContent) {
  const Bytes content = concat({fileEntry("a.txt", "hello"), fileEntry("b.txt", "world")});
  const Bytes archive = archiveBytes(content);
  // Flag 1 and, judging by the offset check below, a 100-byte prefix before the archive.
  const Bytes file = projectorBytes(archive, 1, 100);
  MemoryStream stream(file);
  const auto located = locateArchive(stream);
  ASSERT_TRUE(located);
  EXPECT_EQ(located->contentSize, content.size());
  // The offset is absolute within the whole file, and the content fills the end of the archive.
  // Example: prefix 100 plus archive size minus content size.
  EXPECT_EQ(located->contentOffset, 100 + archive.size() - content.size());
}

// ---------------------------------------------------------------------------
// Walking a folder

struct WalkCase {
  std::string name;
  Bytes content;
  std::vector<std::string> names;
  // Lets a case stop the walk before the end of its own bytes.
  std::optional<uint64_t> bound = std::nullopt;  // defaults to the content size
};

std::vector<WalkCase> walkCases() {
  const Bytes a = fileEntry("a", "1");
  const std::string name259 = std::string(259, 'n');
  const std::string accented259 = repeatText("\xc3\xa9", 129) + "a";  // 129 x "é" + "a" = 259 bytes
  const std::string accented260 = repeatText("\xc3\xa9", 130);
  return {
      {"stored order, folders included",
       concat({fileEntry("b", "1"), folderEntry("a", {fileEntry("inner", "2")}), fileEntry("c", "3")}),
       {"b", "a", "c"}},
      {"unusable names are skipped",
       concat({fileEntry("", "x"), fileEntry(".", "x"), fileEntry("..", "x"), fileEntry("x/y", "x"),
               fileEntry("x\\y", "x"), folderEntry("..", {fileEntry("up", "x")}), fileEntry("...", "x"),
               fileEntry(".hidden", "x")}),
       {"...", ".hidden"}},
      {"absent name is skipped", concat({rawEntry(0, "", 0, {}), a}), {"a"}},
      {"name of 259 bytes", concat({fileEntry(name259, "x"), a}), {name259, "a"}},
      {"name of 260 bytes stops", concat({fileEntry(name259 + "n", "x"), a}), {}},
      {"259 bytes after conversion", concat({fileEntry(accented259, "x"), a}), {accented259, "a"}},
      {"260 bytes after conversion stops", concat({fileEntry(accented260, "x"), a}), {}},
      {"size one past the folder end stops", concat({a, u32Bytes(0), nameBytes("b"), u32Bytes(5), Bytes(4, 0)}), {"a"}},
      {"huge size stops", concat({a, u32Bytes(0), nameBytes("b"), u32Bytes(0xFFFFFFFFu), Bytes(64, 0)}), {"a"}},
      {"huge name count stops", concat({a, u32Bytes(0), u32Bytes(0xFFFFFFFFu), Bytes(64, 0)}), {"a"}},
      {"name past the folder end stops", concat({a, u32Bytes(0), u32Bytes(3), bytesOf("b\0")}), {"a"}},
      {"size field cut off stops", concat({a, u32Bytes(0), nameBytes("b"), Bytes(2, 0)}), {"a"}},
      {"fewer than 5 bytes left end the folder", concat({a, Bytes(4, 0xFF)}), {"a"}},
      {"bound tighter than the data", concat({a, fileEntry("b", "2")}), {"a"}, a.size() + 10},
      {"bound inside the first entry", concat({a, a}), {}, a.size() - 1},
  };
}

std::vector<std::string> walkNames(ByteStream& stream, uint64_t offset, uint64_t size) {
  std::vector<std::string> names;
  FolderWalker walker(stream, offset, size);
  while (auto entry = walker.next()) names.push_back(entry->name);
  // After the walk ends, further calls to next() must keep returning nothing.
  EXPECT_FALSE(walker.next()) << "a finished walk stays finished";
  return names;
}

TEST(ArchiveFolderWalker, StopsAtOverrunsAndSkipsUnusableNames) {
  for (const auto& c : walkCases()) {
    // The folder sits inside a larger stream, so only the bound can stop it.
    const Bytes stream = concat({Bytes(8, 0xAA), c.content, fileEntry("after", "x"), Bytes(64, 0)});
    MemoryStream memory(stream);
    EXPECT_EQ(walkNames(memory, 8, c.bound.value_or(c.content.size())), c.names) << c.name;
  }
}

TEST(ArchiveFolderWalker, ReportsKindSizeAndAbsoluteDataOffset) {
  const Bytes file = fileEntry("f", "data");
  const Bytes folder = folderEntry("d", {fileEntry("g", "x")});
  const Bytes stream = concat({Bytes(3, 0), file, folder});
  MemoryStream memory(stream);
  FolderWalker walker(memory, 3, file.size() + folder.size());
  const auto first = walker.next();
  const auto second = walker.next();
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->isFolder);
  EXPECT_EQ(first->size, fileData(bytesOf("data")).size());
  // dataOffset is absolute, counted from the stream start including the 3 leading bytes, and the
  // data fills the tail of the entry.
  EXPECT_EQ(first->dataOffset, 3 + file.size() - first->size);
  EXPECT_TRUE(second->isFolder);
  // A folder entry's data is its nested entries, and here it ends where the stream ends.
  EXPECT_EQ(second->dataOffset + second->size, stream.size());
}

TEST(ArchiveFolderWalker, AnyNonZeroKindIsAFolder) {
  // Kind 7: any value other than 0 marks a folder.
  const Bytes content = rawEntry(7, "odd", 0, {});
  MemoryStream memory(content);
  const auto entry = FolderWalker(memory, 0, content.size()).next();
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->isFolder);
}

// ---------------------------------------------------------------------------
// Resolving entry paths

std::string readEntry(ByteStream& stream, const ArchiveEntry& entry) {
  std::string out;
  const bool ok = inflateFileEntry(stream, entry, [&](std::span<const uint8_t> piece) {
    out.append(piece.begin(), piece.end());
    return true;
  });
  // The marker cannot collide with any content used in these tests, so a failed inflate shows up
  // as a mismatch.
  return ok ? out : "<failed>";
}

class ArchiveFindEntry : public ::testing::Test {
 protected:
  // Members are set up in declaration order, so stream_ reads file_ and archive_ is located from
  // stream_. The fixture assumes that location succeeds. The lower-case "data" folder and
  // "DUP.TXT" both match earlier names case-insensitively, so they are never reached.
  ArchiveFindEntry()
      : file_(projectorWithContent({
            fileEntry("Movie.swf", "movie"),
            folderEntry("Data", {fileEntry("Readme.txt", "readme"), folderEntry("deep", {fileEntry("x.bin", "x")})}),
            folderEntry("data", {fileEntry("other.txt", "shadowed")}), fileEntry("dup.txt", "first"),
            fileEntry("DUP.TXT", "second"), fileEntry("\xc3\x89t\xc3\xa9.txt", "summer"),  // Été.txt
        })),
        stream_(file_),
        archive_(*locateArchive(stream_)) {}

  Bytes file_;
  MemoryStream stream_;
  Archive archive_;
};

TEST_F(ArchiveFindEntry, ResolvesWithoutCaseAndWithEitherSeparator) {
  const struct {
    std::string_view request;
    std::string_view content;
  } cases[] = {
      {"Movie.swf", "movie"},
      {"MOVIE.SWF", "movie"},
      {"/movie.swf", "movie"},
      {"\\Movie.swf", "movie"},
      {"Data\\Readme.txt", "readme"},
      {"data/README.TXT", "readme"},
      {"DATA//readme.txt\\", "readme"},
      {"data/deep/X.BIN", "x"},
      {"dup.txt", "first"},
      {"Dup.Txt", "first"},
      {"\xc3\xa9T\xc3\x89.TXT", "summer"},
      {"Movie.swf/ignored/rest", "movie"},
  };
  for (const auto& c : cases) {
    const auto entry = findEntry(stream_, archive_, c.request);
    ASSERT_TRUE(entry) << c.request;
    EXPECT_EQ(readEntry(stream_, *entry), c.content) << c.request;
  }
}

TEST_F(ArchiveFindEntry, FindsFoldersAndTheTopFolder) {
  // The empty request yields a top folder entry that is built rather than read: it has no name and
  // spans exactly the located content.
  const auto top = findEntry(stream_, archive_, "");
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->isFolder);
  EXPECT_EQ(top->name, "");
  EXPECT_EQ(top->dataOffset, archive_.contentOffset);
  EXPECT_EQ(top->size, archive_.contentSize);
  const auto data = findEntry(stream_, archive_, "data/deep/");
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->isFolder);
  EXPECT_EQ(data->name, "deep");
}

TEST_F(ArchiveFindEntry, FindsNothingForMissingShadowedOrDotComponents) {
  const std::string_view requests[] = {"missing",
                                       "data/other.txt",
                                       "./Movie.swf",
                                       "Data/../Movie.swf",
                                       "..",
                                       ".",
                                       "Data/./Readme.txt",
                                       std::string_view("Movie.swf\0", 10)};
  for (std::string_view request : requests) {
    EXPECT_FALSE(findEntry(stream_, archive_, request)) << request;
  }
}

// ---------------------------------------------------------------------------
// Inflating one file

struct Inflated {
  bool ok;
  std::string content;
  std::vector<size_t> pieces;
};

using Sink = std::function<bool(std::span<const uint8_t>)>;
using Inflate = std::function<bool(ByteStream&, const ArchiveEntry&, const Sink&)>;

// The entry is taken as the first one in the buffer, and the size of each piece given to the sink
// is recorded for buffer checks.
Inflated inflateEntryBytes(const Bytes& entryBytes, const Inflate& inflate = inflateFileEntry) {
  MemoryStream stream(entryBytes);
  const auto entry = FolderWalker(stream, 0, entryBytes.size()).next();
  EXPECT_TRUE(entry);
  Inflated result{false, {}, {}};
  result.ok = inflate(stream, *entry, [&](std::span<const uint8_t> piece) {
    result.content.append(piece.begin(), piece.end());
    result.pieces.push_back(piece.size());
    return true;
  });
  return result;
}

TEST(ArchiveInflate, DeliversFullBuffersThenTheRest) {
  const Bytes text = bytesOf(repeatText("the quick brown fox ", 5000));
  const struct {
    std::string name;
    Bytes content;
    int level;
  } cases[] = {
      {"empty", {}, 9},
      {"one byte", {'x'}, 9},
      {"one short of a buffer", randomBytes(4095, 1), 9},
      {"exactly a buffer", randomBytes(4096, 2), 9},
      {"one past a buffer", randomBytes(4097, 3), 9},
      {"compressible text", text, 9},
      {"stored blocks", randomBytes(70000, 4), 0},
  };
  for (const auto& c : cases) {
    const Inflated result = inflateEntryBytes(fileEntry("f", c.content, c.level));
    EXPECT_TRUE(result.ok) << c.name;
    EXPECT_EQ(result.content, std::string(c.content.begin(), c.content.end())) << c.name;
    // Every piece except the last must be a full 4096-byte buffer; with zero or one piece the loop
    // checks nothing.
    for (size_t i = 0; i + 1 < result.pieces.size(); ++i) EXPECT_EQ(result.pieces[i], 4096u) << c.name;
  }
}

TEST(ArchiveInflate, FailsWithoutThrowingOnBadCrcTruncationOrTinyEntry) {
  const Bytes content = randomBytes(10000, 5);
  const Bytes stream = zlibStream(content);
  const Bytes half(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
  // CRC over the first 4096 bytes, exactly what a half stream delivers before it runs out.
  const uint32_t firstBufferCrc = crcOf(Bytes(content.begin(), content.begin() + 4096));
  const struct {
    std::string name;
    Bytes entry;
  } cases[] = {
      {"crc off by one bit",
       rawEntry(0, "f", static_cast<uint32_t>(stream.size() + 4), concat({stream, u32Bytes(crcOf(content) ^ 1)}))},
      {"stream cut in half, crc of the whole",
       rawEntry(0, "f", static_cast<uint32_t>(half.size() + 4), concat({half, u32Bytes(crcOf(content))}))},
      // A cut stream delivers only the full buffers before the cut; a CRC
      // over exactly those must not pass for the whole file.
      {"stream cut in half, crc of what came out",
       rawEntry(0, "f", static_cast<uint32_t>(half.size() + 4), concat({half, u32Bytes(firstBufferCrc)}))},
      {"size 0", rawEntry(0, "f", 0, {})},
      {"size 3", rawEntry(0, "f", 3, {0x78, 0x9C, 0x03})},
  };
  for (const auto& c : cases) EXPECT_FALSE(inflateEntryBytes(c.entry).ok) << c.name;
}

TEST(ArchiveInflate, TinyEntryNeverReachesTheSink) {
  // Two data bytes: the entry is rejected before any output reaches the sink.
  const Inflated result = inflateEntryBytes(rawEntry(0, "f", 2, {0x78, 0x9C}));
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.pieces.empty());
}

TEST(ArchiveInflate, ZlibErrorsThrowWithTheirMessage) {
  const Bytes content = randomBytes(20000, 6);
  Bytes corrupt = zlibStream(content, 0);
  corrupt[corrupt.size() / 2] ^= 0xFF;  // stored data: only the Adler-32 check notices
  // Header with FDICT set (0x78 0xBB passes the header check): inflate asks for a dictionary.
  const Bytes needsDictionary = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00};
  const Bytes badBlockType = {0x78, 0x9C, 0x07, 0x00};
  const struct {
    std::string name;
    Bytes stream;
    std::string message;
  } cases[] = {
      {"adler mismatch", corrupt, "The compress(uncompress) input data was corrupted"},
      {"invalid block type", badBlockType, "The compress(uncompress) input data was corrupted"},
      {"preset dictionary", needsDictionary, "Compression or uncompression failed"},
      {"bad header", {0x12, 0x34, 0x56, 0x78}, "The compress(uncompress) input data was corrupted"},
  };
  for (const auto& c : cases) {
    const Bytes entry =
        rawEntry(0, "f", static_cast<uint32_t>(c.stream.size() + 4), concat({c.stream, u32Bytes(crcOf(content))}));
    try {
      inflateEntryBytes(entry);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const CZipException& error) {
      // The two messages differ: corrupt data and a bad header share one, while a preset
      // dictionary request gets the general one.
      EXPECT_EQ(std::string(error.what()), c.message) << c.name;
    }
  }
}

TEST(ArchiveInflate, StopsWhenTheSinkRefuses) {
  const Bytes entryBytes = fileEntry("f", randomBytes(50000, 7));
  MemoryStream stream(entryBytes);
  const auto entry = FolderWalker(stream, 0, entryBytes.size()).next();
  int calls = 0;
  // The sink accepts the first piece and refuses the second, so inflation returns false with no
  // third call.
  EXPECT_FALSE(inflateFileEntry(stream, *entry, [&](std::span<const uint8_t>) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

TEST(ArchiveInflate, IgnoresBytesAfterTheStreamEnd) {
  const Bytes content = bytesOf("payload");
  // Ten junk bytes sit between the zlib stream end and the CRC, and the CRC is still read from the
  // last 4 bytes of the entry.
  const Bytes data = concat({zlibStream(content), Bytes(10, 0xEE), u32Bytes(crcOf(content))});
  const Inflated result = inflateEntryBytes(rawEntry(0, "f", static_cast<uint32_t>(data.size()), data));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.content, "payload");
}

// ---------------------------------------------------------------------------
// Inflating whole entries

TEST(ArchiveWholeInflate, GivesOneVerifiedPieceWithinTheBoundAndStreamsBeyondIt) {
  // Up to this many inflated bytes, the inflater checks the CRC first and then hands over one
  // piece; larger content is streamed.
  constexpr size_t kBound = 16384;
  const Bytes random = randomBytes(10000, 8);
  const Bytes stream = zlibStream(random);
  const Bytes half(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
  // 4096 repetitions of four bytes make exactly 16384 bytes, so content equal to the bound still
  // takes the one-piece path.
  const Bytes atBound = bytesOf(repeatText("abcd", kBound / 4));
  // Far below the bound when stored, above it once inflated.
  const Bytes zeros(20000, 0);
  const Bytes largeRandom = randomBytes(20000, 10);
  const Bytes zerosStream = zlibStream(zeros);
  Bytes corrupt = zlibStream(random, 0);
  corrupt[corrupt.size() / 2] ^= 0xFF;  // stored data: only the Adler-32 check notices
  const Bytes needsDictionary = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00};
  const auto withCrc = [](const Bytes& zlib, uint32_t crc) {
    return rawEntry(0, "f", static_cast<uint32_t>(zlib.size() + 4), concat({zlib, u32Bytes(crc)}));
  };
  const struct {
    std::string name;
    Bytes entry;
    bool ok;
    std::string content;  // what the sink received
    size_t pieces;
    std::string error;  // the CZipException message, when one is thrown
  } cases[] = {
      {"within the bound", fileEntry("f", random), true, std::string(random.begin(), random.end()), 1, ""},
      {"exactly the bound", fileEntry("f", atBound), true, std::string(atBound.begin(), atBound.end()), 1, ""},
      {"empty", fileEntry("f", Bytes{}), true, "", 0, ""},
      // Unverified content never reaches the sink.
      {"crc off by one bit", withCrc(stream, crcOf(random) ^ 1), false, "", 0, ""},
      {"stream cut in half", withCrc(half, crcOf(random)), false, std::string(random.begin(), random.begin() + 4096), 1,
       ""},
      {"adler mismatch", withCrc(corrupt, crcOf(random)), false, "", 0,
       "The compress(uncompress) input data was corrupted"},
      {"preset dictionary", withCrc(needsDictionary, 0), false, "", 0, "Compression or uncompression failed"},
      {"content above the bound", fileEntry("f", zeros), true, std::string(zeros.begin(), zeros.end()), 5, ""},
      {"stored bytes and content above the bound", fileEntry("f", largeRandom), true,
       std::string(largeRandom.begin(), largeRandom.end()), 5, ""},
      {"content above the bound, crc off by one bit", withCrc(zerosStream, crcOf(zeros) ^ 1), false,
       std::string(zeros.begin(), zeros.end()), 5, ""},
  };
  // The same inflater serves every case in turn.
  WholeEntryInflater inflater(kBound);
  const Inflate whole = [&](ByteStream& stream, const ArchiveEntry& entry, const Sink& sink) {
    return inflater.inflate(stream, entry, sink);
  };
  for (const auto& c : cases) {
    try {
      const Inflated result = inflateEntryBytes(c.entry, whole);
      // When a case expects an exception, getting here means none was thrown.
      EXPECT_TRUE(c.error.empty()) << c.name << ": no exception";
      EXPECT_EQ(result.ok, c.ok) << c.name;
      EXPECT_EQ(result.content, c.content) << c.name;
      EXPECT_EQ(result.pieces.size(), c.pieces) << c.name;
    } catch (const CZipException& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.name;
    }
  }
}

TEST(ArchiveWholeInflate, StopsWhenTheSinkRefuses) {
  // A bound of 1048576 keeps the 50000-byte entry on the one-piece path, where a refusing sink
  // must still make inflate return false.
  WholeEntryInflater inflater(1 << 20);
  const Bytes entryBytes = fileEntry("f", randomBytes(50000, 11));
  MemoryStream stream(entryBytes);
  const auto entry = FolderWalker(stream, 0, entryBytes.size()).next();
  EXPECT_FALSE(inflater.inflate(stream, *entry, [](std::span<const uint8_t>) { return false; }));
}

}  // namespace
}  // namespace plumet::package
