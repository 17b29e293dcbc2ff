// Numbers the states of one composition by their 64-bit key: an open-addressing table kept
// between calls, so a composition allocates nothing once the table has grown to its size.
// Thread-compatible.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace text_processing::fst::detail {

class StateIndex {
 public:
  // Forgets every key; the slots stay allocated.
  void clear() {
    size_ = 0;
    if (++stamp_ == 0) {  // the stamp wrapped: old slots could look current
      for (auto& slot : slots_) slot.stamp = 0;
      stamp_ = 1;
    }
  }

  // The number stored under `key`, or, when there is none, `fresh` stored under it; the
  // second member says whether it was added.
  std::pair<std::uint32_t, bool> insert(std::uint64_t key, std::uint32_t fresh) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.stamp != stamp_) {
        slot = {key, fresh, stamp_};
        ++size_;
        return {fresh, true};
      }
      if (slot.key == key) return {slot.id, false};
    }
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t id = 0;
    std::uint32_t stamp = 0;  // current only when equal to stamp_
  };

  std::size_t home(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_) & mask_;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::size_t capacity = old.empty() ? 1024 : old.size() * 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
    const std::uint32_t live = stamp_;
    stamp_ = 1;
    size_ = 0;
    for (const Slot& slot : old) {
      if (slot.stamp == live) insert(slot.key, slot.id);
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t size_ = 0;
  std::uint32_t stamp_ = 1;
};

}  // namespace text_processing::fst::detail
