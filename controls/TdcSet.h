// TdcSet: a set of the values of a small enumeration (the grid's option sets), stored as bits
// numbered by the enumerators, so that ToInt gives the set as one integer.
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>

template <typename TEnum, std::size_t kCount>
class TdcSet {
 public:
  TdcSet() = default;
  TdcSet(std::initializer_list<TEnum> items) {
    for (TEnum item : items) FBits.set(static_cast<std::size_t>(item));
  }
  bool Contains(TEnum item) const { return FBits.test(static_cast<std::size_t>(item)); }
  TdcSet& Include(TEnum item) {
    FBits.set(static_cast<std::size_t>(item));
    return *this;
  }
  TdcSet& Exclude(TEnum item) {
    FBits.reset(static_cast<std::size_t>(item));
    return *this;
  }
  unsigned long ToInt() const { return FBits.to_ulong(); }
  static TdcSet FromInt(unsigned long bits) {
    TdcSet set;
    set.FBits = std::bitset<kCount>(bits);
    return set;
  }
  bool operator==(const TdcSet& other) const { return FBits == other.FBits; }

 private:
  std::bitset<kCount> FBits;
};
