#include "dbf/FieldText.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace xb {
namespace {

int64_t LeSigned(std::string_view b, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t(uint8_t(b[i])) << (8 * i);
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t(0) << (8 * n);
  return int64_t(v);
}

}  // namespace

double ParseNumber(std::string_view text) {
  return xbcodec::ParseNumber(text);
}

std::optional<double> ReadNumber(std::string_view text) {
  return xbcodec::ReadNumber(text);
}

std::optional<std::string> FormatNumber(double value, int width, int decimals) {
  if (width < 1 || width > 64) return std::nullopt;
  std::string text(size_t(width), ' ');
  if (xbcodec::EncodeNumber(value, width, decimals, text.data()) != xbcodec::Fault::kNone)
    return std::nullopt;
  return text;
}

bool FormatDecimalText(std::string_view text, int width, int decimals, char* out) {
  return xbcodec::EncodeDecimalText(text, width, decimals, out) == xbcodec::Fault::kNone;
}

std::string NormalizeDate(std::string_view text) {
  return xbcodec::NormalizeDate(text);
}

bool ParseLogical(std::string_view text) {
  return xbcodec::ParseLogical(text);
}

double FieldNumber(const FieldInfo& field, std::string_view record) {
  if (field.offset < 0 || size_t(field.offset) + size_t(field.width) > record.size()) return 0.0;
  std::string_view t = record.substr(size_t(field.offset), size_t(field.width));
  switch (field.type) {
    case 'I':
      if (t.size() == 4) return double(LeSigned(t, 4));
      if (t.size() == 8) return double(LeSigned(t, 8)) / std::pow(10.0, field.decimals);
      return 0.0;
    case 'B':
      if (t.size() == 8) {
        uint64_t bits = uint64_t(LeSigned(t, 8));
        double v;
        std::memcpy(&v, &bits, 8);
        return std::isfinite(v) ? v : 0.0;
      }
      return 0.0;
    case 'Y':
      if (t.size() == 8) return double(LeSigned(t, 8)) / 10000.0;
      return 0.0;
    case 'L':
      return ParseLogical(t) ? 1.0 : 0.0;
    default:
      return ParseNumber(t);
  }
}

}  // namespace xb
