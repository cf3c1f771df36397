// DelimitedReader: reads comma-separated text (the source of xb_AppendFrom type 21) one line at
// a time, in large blocks, without allocating per line or per cell.
//
// The rules, which every caller and test relies on:
// - Encoding: bytes are returned unchanged; a UTF-8 byte-order mark (EF BB BF) at the very start
//   of the file is skipped.
// - Lines: CR LF, LF and a lone CR each end a line. A line ends its record unless it ends inside
//   a quoted value (RFC 4180): the line end then belongs to the value, as its bytes, and the
//   record goes on on the next line. A quoted value still open at the end of the data fails the
//   read with a Status naming the line it opened on (it would otherwise swallow the rest of the
//   file). An empty line (nothing on it but blanks and tabs) is no record, wherever it stands;
//   ",,," is a record of empty cells.
// - Line numbers count the file's physical lines from 1, CR LF as one line end; a record's
//   number is the line it starts on.
// - End-of-file mark: a 0x1A byte ends the data (the old DOS convention); what follows it is
//   ignored. The text of the line before it counts under the rule for a last line.
// - Cells: separated by commas; "a," has two cells, the second empty. A cell whose first byte
//   other than blanks and tabs is a double quote is quoted: the blanks before the quote and the
//   quotes themselves are not stored, a comma inside the quotes belongs to the value, and a
//   doubled quote inside the quotes is one quote. After the closing quote, blanks and tabs up to
//   the comma are dropped; any other text there is kept, appended to the value. A quote that is
//   never closed runs to the end of the line. In a cell that is not quoted every byte is kept,
//   quotes and blanks included.
// - A record longer than Options::MaxLineBytes fails the read with a Status naming its line, so
//   memory stays bounded by a block and the longest record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "Status.h"
#include "fs/FileSystem.h"

namespace xb {

class DelimitedReader {
 public:
  struct Options {
    size_t BlockBytes = size_t{1} << 20;
    size_t MaxLineBytes = size_t{16} << 20;
  };

  // Reads `file` from offset 0. The file must outlive the reader.
  explicit DelimitedReader(File& file);
  DelimitedReader(File& file, Options options);
  DelimitedReader(const DelimitedReader&) = delete;
  DelimitedReader& operator=(const DelimitedReader&) = delete;

  // Moves to the next record: true with its cells in Cells(), false at the end of the data, or a
  // Status when the file cannot be read, a record is too long or a quoted value is never closed
  // (the reader is then finished).
  Result<bool> Next();

  // The cells of the current record (at least one). The views point into the reader's buffer and
  // are valid until the next call of Next().
  const std::vector<std::string_view>& Cells() const { return FCells; }

  // The line the current record starts on, from 1; 0 before the first.
  uint64_t LineNumber() const { return FLineNumber; }

 private:
  // Reads more of the file after the unparsed bytes, first moving them to the buffer's front
  // and growing the buffer when it is full. Sets FAtEnd when the file is exhausted.
  Status Fill();
  // Fill for a record that spans lines: its cells so far point into the buffer, which moves.
  Status FillKeepingCells();
  // Splits [p, end) of the record that begins at `record` into cells, after the cells of its
  // earlier lines. With FInQuote set the bytes first continue the quoted value left open; on
  // return FInQuote tells whether the bytes ended inside quotes.
  void SplitLine(char* record, char* p, char* end);
  // Goes on with a quoted value whose text so far is [start, out), reading from `q`. Returns
  // where the next cell begins, or nullptr when the bytes are used up (the cell added, or left
  // open in FInQuote).
  char* SplitQuoted(char* record, char* start, char* out, char* q, char* end);

  File& FFile;
  Options FOptions;
  std::vector<char> FBuffer;
  size_t FBegin = 0;  // first unparsed byte
  size_t FEnd = 0;    // end of the bytes read
  uint64_t FFileOffset = 0;
  bool FAtEnd = false;    // nothing more to read from the file
  bool FStarted = false;  // the byte-order mark has been looked for
  bool FSkipLf = false;   // the last line ended in CR: an LF right after it belongs to it
  bool FFinished = false;
  uint64_t FLineNumber = 0;
  uint64_t FNextLine = 1;  // the physical line the next record starts on
  bool FInQuote = false;   // the bytes split so far end inside a quoted value
  size_t FQuoteStart = 0;  // that value's start and the end of its text, from the record's start
  size_t FQuoteOut = 0;
  std::vector<std::string_view> FCells;
  std::vector<std::pair<size_t, size_t>> FCellSpans;  // FillKeepingCells' scratch
};

// Calls `onLine` with the cells of each record of `file` in order; stops at the first Status that
// is not ok (from the reader or from `onLine`) and returns it.
Status ReadDelimited(
    File& file, const std::function<Status(const std::vector<std::string_view>& cells)>& onLine);

}  // namespace xb
