// The delimited reader on real files: every case is read with several block sizes, so that
// line ends, CR LF pairs, quotes and the byte-order mark also fall across block boundaries.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "StatusKindPrinter.h"
#include "TestSupport.h"
#include "delim/DelimitedReader.h"
#include "fs/FileSystem.h"

namespace {

using Lines = std::vector<std::vector<std::string>>;

// Sizes 4, 5 and 7 put block ends at many different offsets inside the short inputs, so a CR LF
// pair, a doubled quote, the three-byte mark or a line end gets split between two reads. The size
// 1 << 20 holds every test file in one block, which gives the reading with no boundary at all.
const size_t kBlockSizes[] = {4, 5, 7, 64, size_t{1} << 20};

// Every call writes the same in.csv in the given directory and replaces the earlier text. An open
// failure is thrown because the helper returns a bare pointer, and gtest reports the uncaught
// exception as a test failure.
std::unique_ptr<xb::File> OpenText(const xbtest::TempDir& dir, const std::string& text) {
  std::string path = dir.File("in.csv");
  xbtest::WriteText(path, text);
  auto file = xb::PosixFileSystem().Open(path, xb::OpenMode::kRead);
  if (!file.ok()) throw std::runtime_error(file.status().message());
  return std::move(*file);
}

// Reads every record; a failure is returned as one record holding "ERROR: " and the message.
// `numbers` receives the line each record starts on.
Lines ReadAll(xb::File& file, xb::DelimitedReader::Options options,
              std::vector<uint64_t>* numbers = nullptr) {
  // A new reader is built on each call, so the same open file can be read again from its start
  // with other options.
  xb::DelimitedReader reader(file, options);
  Lines lines;
  for (;;) {
    auto more = reader.Next();
    // A failed Next ends the list with one error record, so a case writes an expected error after
    // the good records that come before it.
    if (!more.ok()) {
      lines.push_back({"ERROR: " + more.status().message()});
      return lines;
    }
    // A successful false means the data is used up.
    if (!*more) return lines;
    // This is read after Next succeeds, so it is the line where the record just read begins.
    if (numbers) numbers->push_back(reader.LineNumber());
    // The cells are copied into owned strings so the result no longer depends on the reader.
    lines.emplace_back(reader.Cells().begin(), reader.Cells().end());
  }
}

// One input text, with the records and start lines it must read as under every block size.
struct Case {
  const char* name;
  std::string text;
  Lines expected;
  // The line each record starts on; empty: 1, 2, 3, ...
  std::vector<uint64_t> lineNumbers = {};
};

// A literal holding a NUL byte would end at that byte if taken as a C string, so the length is
// passed explicitly.
std::string Bytes(const char* s, size_t n) {
  return std::string(s, n);
}

const Case kCases[] = {
    {"empty file", "", {}},
    {"bom only", "\xEF\xBB\xBF", {}},
    {"bom skipped",
     "\xEF\xBB\xBF"
     "a,b\r\n",
     {{"a", "b"}}},
    {"bom only at start",
     "a\r\n\xEF\xBB\xBF"
     "b\r\n",
     {{"a"},
      {"\xEF\xBB\xBF"
       "b"}}},
    {"crlf lines", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
    {"lf lines", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
    {"cr lines", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
    {"mixed line ends", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
    {"last line without line end", "a,b\r\nc", {{"a", "b"}, {"c"}}},
    {"lf cr is two line ends", "a\n\rb\n", {{"a"}, {"b"}}, {1, 3}},
    {"empty line is no record", "a\r\n\r\nb\r\n", {{"a"}, {"b"}}, {1, 3}},
    {"blank lines are no record", "\r\n \t\r\na\n\n\r\r\nb\r\n\r\n", {{"a"}, {"b"}}, {3, 7}},
    {"empty last lines are no record", "a\r\n\r\n\r\n", {{"a"}}},
    {"only a line end", "\r\n", {}},
    {"blank last line without line end", "a\r\n  ", {{"a"}}},
    {"commas only", ",,,\r\n", {{"", "", "", ""}}},
    {"trailing comma", "a,\r\n", {{"a", ""}}},
    {"quotes removed", "\"ab\",\"c d\"\r\n", {{"ab", "c d"}}},
    {"comma inside quotes", "\"AB,C\",x\r\n", {{"AB,C", "x"}}},
    {"doubled quote is one quote", "\"a\"\"b\",\"\"\"\"\r\n", {{"a\"b", "\""}}},
    {"empty quoted", "\"\",\"\"\r\n", {{"", ""}}},
    {"leading blanks inside quotes kept", "\"  lead \"\r\n", {{"  lead "}}},
    {"blanks around quotes dropped", "  \"a\"  , \t\"b\"\t\r\n", {{"a", "b"}}},
    {"text after closing quote kept", "\"a\"b c,d\r\n", {{"ab c", "d"}}},
    {"unquoted keeps blanks and quotes", " a b ,x\"y\"\r\n", {{" a b ", "x\"y\""}}},
    {"crlf inside quotes", "a,\"b\r\nc\",d\r\ne\r\n", {{"a", "b\r\nc", "d"}, {"e"}}, {1, 3}},
    {"lf and cr inside quotes",
     "\"x\ny\rz\"\n\"\n\"\r\nw",
     {{"x\ny\rz"}, {"\n"}, {"w"}},
     {1, 4, 6}},
    {"empty lines inside quotes kept",
     "\"a\r\n\r\n\"\"b\"\"\r\n\"\r\nc\r\n",
     {{"a\r\n\r\n\"b\"\r\n"}, {"c"}},
     {1, 5}},
    {"quote closing at a line start", "\"a\n\",b\n", {{"a\n", "b"}}},
    {"quote never closed fails naming its line",
     "a\r\n\r\nb,\"cd\r\nx\r\n",
     {{"a"}, {"ERROR: line 3 of the delimited file opens a quoted value that is never closed"}}},
    {"quote never closed at end of file",
     "a,\"bc",
     {{"ERROR: line 1 of the delimited file opens a quoted value that is never closed"}}},
    {"quote closed just before line end", "\"a\"\r\n", {{"a"}}},
    {"lone quote",
     "\"\r\n",
     {{"ERROR: line 1 of the delimited file opens a quoted value that is never closed"}}},
    {"numbers and dates untouched", "-1.50,20240229,T\r\n", {{"-1.50", "20240229", "T"}}},
    {"end of file mark", "a\r\nb\r\n\x1A", {{"a"}, {"b"}}},
    {"end of file mark ends a line",
     "a\r\nb\x1A"
     "c\r\n",
     {{"a"}, {"b"}}},
    {"end of file mark inside quotes ends the data",
     "\"a\x1A"
     "b\"\r\n",
     {{"ERROR: line 1 of the delimited file opens a quoted value that is never closed"}}},
    {"end of file mark first",
     "\x1A"
     "a\r\n",
     {}},
    {"nul bytes kept", Bytes("a\0b,\"\0\"\r\n", 9), {{Bytes("a\0b", 3), Bytes("\0", 1)}}},
    {"high bytes kept", "\xE9t\xC3\xA9,\xFF\r\n", {{"\xE9t\xC3\xA9", "\xFF"}}},
};

TEST(DelimitedReader, CasesWithEveryBlockSize) {
  xbtest::TempDir dir;
  for (const Case& c : kCases) {
    // The file is opened once per case and reused for every block size, because each ReadAll
    // builds its own reader.
    auto file = OpenText(dir, c.text);
    for (size_t block : kBlockSizes) {
      SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(block));
      xb::DelimitedReader::Options options;
      options.BlockBytes = block;
      std::vector<uint64_t> numbers;
      EXPECT_EQ(ReadAll(*file, options, &numbers), c.expected);
      std::vector<uint64_t> expected = c.lineNumbers;
      // An empty list stands for 1 up to the number of records actually read, so here only the
      // record comparison above catches a missing record.
      if (expected.empty())
        for (size_t i = 0; i < numbers.size(); ++i) expected.push_back(i + 1);
      EXPECT_EQ(numbers, expected);
    }
  }
}

// Cells written the way a careful exporter writes them (every cell quoted, quotes doubled) come
// back unchanged, whatever bytes they hold (line ends too) and wherever the blocks end.
TEST(DelimitedReader, QuotedCellsRoundTrip) {
  // A fixed seed makes the generated text, and so any failure, the same on every run.
  std::mt19937 random(20261210);
  // The alphabet holds separators, a quote, blanks, a control byte, bytes above 0x7F and both
  // line-end bytes. Outside quotes, each of these would be read differently.
  const std::string alphabet = "ab ,\"\t;x\x01\xC3\xA9\r\n";
  Lines lines;
  std::string text;
  for (int line = 0; line < 300; ++line) {
    // Each line has one to six cells, and each cell holds zero to eleven characters, so empty
    // quoted cells occur too.
    std::vector<std::string> cells(1 + random() % 6);
    for (size_t i = 0; i < cells.size(); ++i) {
      for (unsigned n = random() % 12; n > 0; --n) cells[i] += alphabet[random() % alphabet.size()];
      if (i > 0) text += ',';
      text += '"';
      // A quote inside a cell is written twice, and the reader must turn it back into one.
      for (char ch : cells[i]) text += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      text += '"';
    }
    // The line ends rotate through CR LF, LF and CR, so each kind follows a closing quote at
    // varied block offsets.
    text += (line % 3 == 0) ? "\r\n" : (line % 3 == 1) ? "\n" : "\r";
    lines.push_back(cells);
  }
  xbtest::TempDir dir;
  auto file = OpenText(dir, text);
  for (size_t block : kBlockSizes) {
    SCOPED_TRACE("block " + std::to_string(block));
    xb::DelimitedReader::Options options;
    options.BlockBytes = block;
    EXPECT_EQ(ReadAll(*file, options), lines);
  }
}

// With a 100-byte line, limit 99 fails and limit 100 passes, so the limit counts the line without
// its CR LF. Blocks of 4 and 1 << 20 check the limit both on a line that spans many blocks and on
// one that lies in a single block.
TEST(DelimitedReader, LineLongerThanTheLimitFailsNamingIt) {
  xbtest::TempDir dir;
  auto file = OpenText(dir, "short\r\n" + std::string(100, 'x') + "\r\nnever\r\n");
  for (size_t block : {size_t{4}, size_t{1} << 20}) {
    xb::DelimitedReader::Options options;
    options.BlockBytes = block;
    options.MaxLineBytes = 99;
    Lines lines = ReadAll(*file, options);
    // Reading stops at the error, so the line "never" after the long line is not read.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::vector<std::string>{"short"});
    EXPECT_EQ(lines[1][0], "ERROR: line 2 of the delimited file is longer than 99 bytes");
    options.MaxLineBytes = 100;
    // The three records are short, the long line and never.
    EXPECT_EQ(ReadAll(*file, options).size(), 3u);
  }
}

// A read error cannot be provoked on a real local file; this file fails its reads past a point.
class FailingFile final : public xb::File {
 public:
  // Wraps a real file and forwards its reads, but fails any read whose range reaches past byte
  // FFailFrom.
  FailingFile(xb::File& inner, uint64_t failFrom) : FInner(inner), FFailFrom(failFrom) {}
  xb::Result<size_t> ReadAt(uint64_t offset, void* buffer, size_t length) override {
    // A range that ends exactly at FFailFrom still succeeds; only a range going beyond it fails.
    if (offset + length > FFailFrom) return xb::Status::IoError("cannot read in.csv: I/O error");
    return FInner.ReadAt(offset, buffer, length);
  }
  // Only reads are exercised here, so the writing members just report success.
  xb::Status WriteAt(uint64_t, const void*, size_t) override { return xb::Status::Ok(); }
  xb::Status Sync() override { return xb::Status::Ok(); }
  xb::Status Truncate(uint64_t) override { return xb::Status::Ok(); }
  // The real size is reported, so the data does not appear to end before the failing point.
  xb::Result<uint64_t> Size() override { return FInner.Size(); }
  xb::Status Lock(bool) override { return xb::Status::Ok(); }

 private:
  xb::File& FInner;
  uint64_t FFailFrom;
};

TEST(DelimitedReader, ReadErrorStopsTheReaderAndIsReported) {
  xbtest::TempDir dir;
  auto file = OpenText(dir, "a\r\nb\r\nc\r\n");
  // The file is 9 bytes long. With 4-byte blocks, the first block "a\r\nb" holds the whole first
  // record. Finishing "b" needs bytes past offset 6, so the second Next is expected to fail.
  FailingFile failing(*file, 6);
  xb::DelimitedReader::Options options;
  options.BlockBytes = 4;
  xb::DelimitedReader reader(failing, options);
  auto first = reader.Next();
  ASSERT_TRUE(first.ok() && *first);
  EXPECT_EQ(reader.Cells()[0], "a");
  auto second = reader.Next();
  ASSERT_FALSE(second.ok());
  // The I/O error comes back with its own kind and message.
  EXPECT_EQ(second.status().kind(), xb::StatusKind::kIo);
  EXPECT_EQ(second.status().message(), "cannot read in.csv: I/O error");
  auto after = reader.Next();
  // After a failure, Next reports the end instead of retrying or repeating the error.
  EXPECT_TRUE(after.ok() && !*after);
}

TEST(DelimitedReader, ReadDelimitedStopsAtTheCallbacksError) {
  xbtest::TempDir dir;
  auto file = OpenText(dir, "a,b\r\nc\r\nd\r\n");
  std::vector<size_t> cellCounts;
  // The callback gets each record's cells, and a non-Ok return stops the reading.
  xb::Status status = xb::ReadDelimited(*file, [&](const std::vector<std::string_view>& cells) {
    cellCounts.push_back(cells.size());
    return cellCounts.size() == 2 ? xb::Status::InvalidArgument("stop") : xb::Status::Ok();
  });
  EXPECT_EQ(status.kind(), xb::StatusKind::kInvalidArgument);
  EXPECT_EQ(status.message(), "stop");
  // Only two records are seen, so d is never delivered once the second callback fails.
  EXPECT_EQ(cellCounts, (std::vector<size_t>{2, 1}));
  // A fresh call on the same file reads from the start and succeeds, so nothing from the stopped
  // run carries over.
  EXPECT_TRUE(xb::ReadDelimited(*file, [](const auto&) { return xb::Status::Ok(); }).ok());
}

}  // namespace
