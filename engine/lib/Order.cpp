/*
 * Converts an entry's rank among n entries to a relative position and back, so that a rank
 * survives the round trip.
 */
#include "Order.h"

#include <cmath>

namespace xb {

double RankPosition(uint64_t k, uint64_t n) {
  if (n == 0 || k >= n) return 1.0;
  const double count = static_cast<double>(n);
  const double rank = static_cast<double>(k);
  double position = rank / count;
  while (position * count < rank) position = std::nextafter(position, 2.0);
  return position;
}

uint64_t PositionRank(double position, uint64_t n) {
  if (n == 0) return 0;
  if (!(position > 0.0)) return 1;
  const double product = position * static_cast<double>(n);
  if (product >= static_cast<double>(n)) return n;
  double whole = std::floor(product);
  uint64_t k = static_cast<uint64_t>(whole);
  // With n = 4, position 0.3 gives 1.2, rounded up to rank 2; a product such as 2.0000001 counts
  // as 2.
  if (product - whole > 1e-6) ++k;
  return k < 1 ? 1 : k;
}

}  // namespace xb
