#include "delim/DelimitedReader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace xb {
namespace {

constexpr char kEndOfFileMark = 0x1A;

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r' || c == kEndOfFileMark;
}

// Bit 7 of each byte of the result is set for (at least) the first byte of `word` below 0x1B;
// the result is zero when there is none. The three bytes that end a line are all below 0x1B,
// so the search for a line end looks at eight bytes a step.
uint64_t BytesBelow1B(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  return (word - kOnes * 0x1B) & ~word & kHigh;
}

// The position of the first line end in data[from, end), or `end`.
size_t FindLineEnd(const char* data, size_t from, size_t end) {
  size_t i = from;
  for (;;) {
    while (i + 8 <= end) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (BytesBelow1B(word)) break;
      i += 8;
    }
    size_t stop = std::min(i + 8, end);
    for (; i < stop; ++i)
      if (IsLineEnd(data[i])) return i;
    if (i >= end) return end;
  }
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool AllBlank(const char* begin, const char* end) {
  return std::all_of(begin, end, IsBlank);
}

}  // namespace

DelimitedReader::DelimitedReader(File& file) : DelimitedReader(file, Options()) {}

DelimitedReader::DelimitedReader(File& file, Options options) : FFile(file), FOptions(options) {
  // Tiny blocks only make sense in tests; they must still hold a byte-order mark.
  FOptions.BlockBytes = std::max<size_t>(FOptions.BlockBytes, 4);
  FCells.reserve(32);
}

Status DelimitedReader::Fill() {
  if (FBegin > 0) {
    std::memmove(FBuffer.data(), FBuffer.data() + FBegin, FEnd - FBegin);
    FEnd -= FBegin;
    FBegin = 0;
  }
  if (FBuffer.size() - FEnd < FOptions.BlockBytes / 2)
    FBuffer.resize(std::max(FBuffer.size() * 2, FEnd + FOptions.BlockBytes));
  size_t wanted = FBuffer.size() - FEnd;
  Result<size_t> got = FFile.ReadAt(FFileOffset, FBuffer.data() + FEnd, wanted);
  if (!got.ok()) return got.status();
  FEnd += *got;
  FFileOffset += *got;
  if (*got < wanted) FAtEnd = true;
  return Status::Ok();
}

Status DelimitedReader::FillKeepingCells() {
  const char* record = FBuffer.data() + FBegin;
  FCellSpans.clear();
  for (std::string_view c : FCells) FCellSpans.emplace_back(size_t(c.data() - record), c.size());
  Status s = Fill();
  FCells.clear();
  for (auto [at, size] : FCellSpans) FCells.emplace_back(FBuffer.data() + FBegin + at, size);
  return s;
}

Result<bool> DelimitedReader::Next() {
  if (FFinished) return false;
  auto fail = [this](Status status) -> Result<bool> {
    FFinished = true;
    FCells.clear();
    return status;
  };
  if (!FStarted) {
    FStarted = true;
    FBuffer.resize(FOptions.BlockBytes);
    if (Status s = Fill(); !s.ok()) return fail(s);
    if (FEnd >= 3 && std::memcmp(FBuffer.data(), "\xEF\xBB\xBF", 3) == 0) FBegin = 3;
  }
  for (;;) {
    if (FSkipLf) {
      if (FBegin < FEnd) {
        if (FBuffer[FBegin] == '\n') ++FBegin;
        FSkipLf = false;
      } else if (FAtEnd) {
        FSkipLf = false;
      } else {
        if (Status s = Fill(); !s.ok()) return fail(s);
        continue;
      }
    }
    // One record: its first line, then, while a quoted value is open, the lines after it. The
    // offsets count from FBegin, the record's first byte, which stays put while it is read.
    FCells.clear();
    FInQuote = false;
    size_t split = 0;       // the bytes before it are split into cells
    size_t scanned = 0;     // the bytes before it hold no line end not yet split
    uint64_t breaks = 0;    // line ends inside quoted values
    bool crBefore = false;  // the last of them was a CR
    for (;;) {
      size_t i = FindLineEnd(FBuffer.data(), FBegin + scanned, FEnd);
      if (i - FBegin > FOptions.MaxLineBytes)
        return fail(Status::Corrupt(
            "line " + std::to_string(FNextLine) + " of the delimited file " +
            (FInQuote ? "opens a quoted value that is not closed within " : "is longer than ") +
            std::to_string(FOptions.MaxLineBytes) + " bytes"));
      if (i == FEnd && !FAtEnd) {
        scanned = i - FBegin;
        if (Status s = FInQuote ? FillKeepingCells() : Fill(); !s.ok()) return fail(s);
        continue;
      }
      char* record = FBuffer.data() + FBegin;
      char* lineEnd = FBuffer.data() + i;
      const char c = i < FEnd ? *lineEnd : kEndOfFileMark;
      if (split == 0 && AllBlank(record, lineEnd)) {
        // An empty line: no record.
        FBegin = i < FEnd ? i + 1 : FEnd;
        if (c == kEndOfFileMark) {
          FFinished = true;
          FCells.clear();
          return false;
        }
        ++FNextLine;
        FSkipLf = c == '\r';
        break;
      }
      SplitLine(record, record + split, lineEnd);
      if (FInQuote) {
        if (c == kEndOfFileMark)
          return fail(Status::Corrupt("line " + std::to_string(FNextLine) +
                                      " of the delimited file opens a quoted value that is "
                                      "never closed"));
        // The line end is part of the value; the next split starts with it.
        const size_t at = i - FBegin;
        if (!(c == '\n' && crBefore && at == split + 1)) ++breaks;
        crBefore = c == '\r';
        split = at;
        scanned = at + 1;
        continue;
      }
      FBegin = i < FEnd ? i + 1 : FEnd;
      if (c == kEndOfFileMark)
        FFinished = true;
      else
        FSkipLf = c == '\r';
      FLineNumber = FNextLine;
      FNextLine += 1 + breaks;
      return true;
    }
  }
}

void DelimitedReader::SplitLine(char* record, char* p, char* end) {
  if (FInQuote) {
    FInQuote = false;
    p = SplitQuoted(record, record + FQuoteStart, record + FQuoteOut, p, end);
    if (!p) return;
  }
  for (;;) {
    char* q = p;
    while (q < end && IsBlank(*q)) ++q;
    if (q < end && *q == '"') {
      // Quoted: the value is written back over the line in place; it never outgrows it.
      p = SplitQuoted(record, q + 1, q + 1, q + 1, end);
      if (!p) return;
      continue;
    }
    char* comma = static_cast<char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
    if (!comma) {
      FCells.emplace_back(p, static_cast<size_t>(end - p));
      return;
    }
    FCells.emplace_back(p, static_cast<size_t>(comma - p));
    p = comma + 1;
  }
}

char* DelimitedReader::SplitQuoted(char* record, char* start, char* out, char* q, char* end) {
  for (;;) {
    char* quote = static_cast<char*>(std::memchr(q, '"', static_cast<size_t>(end - q)));
    char* chunkEnd = quote ? quote : end;
    size_t n = static_cast<size_t>(chunkEnd - q);
    if (out != q) std::memmove(out, q, n);
    out += n;
    if (!quote) {
      FInQuote = true;
      FQuoteStart = static_cast<size_t>(start - record);
      FQuoteOut = static_cast<size_t>(out - record);
      return nullptr;
    }
    q = quote + 1;
    if (q < end && *q == '"') {
      *out++ = '"';
      ++q;
    } else {
      break;
    }
  }
  char* comma = static_cast<char*>(std::memchr(q, ',', static_cast<size_t>(end - q)));
  char* tailEnd = comma ? comma : end;
  if (!AllBlank(q, tailEnd)) {
    size_t n = static_cast<size_t>(tailEnd - q);
    std::memmove(out, q, n);
    out += n;
  }
  FCells.emplace_back(start, static_cast<size_t>(out - start));
  return comma ? comma + 1 : nullptr;
}

Status ReadDelimited(
    File& file, const std::function<Status(const std::vector<std::string_view>& cells)>& onLine) {
  DelimitedReader reader(file);
  for (;;) {
    Result<bool> more = reader.Next();
    if (!more.ok()) return more.status();
    if (!*more) return Status::Ok();
    if (Status s = onLine(reader.Cells()); !s.ok()) return s;
  }
}

}  // namespace xb
