#pragma once

// A number that one stage of a transcode writes while another reads it (byte counts, the muxed
// time, the encoder's last quality). Copying and assigning whole records that hold one stays
// possible, which a bare std::atomic forbids.

#include <atomic>

namespace marvo {

template <typename T>
class TSharedNumber {
 public:
  TSharedNumber(T value = T()) : FValue(value) {}  // NOLINT: stands in for a plain number
  TSharedNumber(const TSharedNumber &other) : FValue(other.Load()) {}
  TSharedNumber &operator=(const TSharedNumber &other) {
    Store(other.Load());
    return *this;
  }
  TSharedNumber &operator=(T value) {
    Store(value);
    return *this;
  }
  operator T() const { return Load(); }  // NOLINT: reads like the plain number it replaces
  TSharedNumber &operator+=(T amount) {
    FValue.fetch_add(amount, std::memory_order_relaxed);
    return *this;
  }
  // Only ordering between separate numbers is never relied on, so relaxed access is enough.
  T Load() const { return FValue.load(std::memory_order_relaxed); }
  void Store(T value) { FValue.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<T> FValue;
};

}  // namespace marvo
