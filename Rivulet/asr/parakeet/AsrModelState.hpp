// The model set and vocabulary a recognizer decodes with, each handed out as an immutable
// snapshot so that a caller keeps using one set while another thread installs the next.
//
// Thread-safe.
#pragma once

#include <memory>
#include <optional>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace rivulet {

struct InstalledAsrModels;

class AsrModelState {
 public:
  // Holds `models` and their vocabulary when given; otherwise nothing and an empty vocabulary.
  explicit AsrModelState(const std::optional<AsrModels>& models);
  AsrModelState(const AsrModelState&) = delete;
  AsrModelState& operator=(const AsrModelState&) = delete;

  // Installs (or replaces) the model set and its vocabulary together. Never throws.
  void install(const AsrModels& models);
  // Holds what `other` holds now: the same installed set and vocabulary objects, so that a
  // clone of a recognizer shares them rather than copying the vocabulary (and what is kept per
  // vocabulary object serves both). False when `other` holds no set.
  bool shareFrom(const AsrModelState& other);
  // Drops the model set; the vocabulary stays, so text of earlier tokens can still be read.
  void uninstall();

  // The installed set, or null.
  std::shared_ptr<const InstalledAsrModels> installed() const;
  // The vocabulary of the last installed set; empty before any.
  std::shared_ptr<const Vocabulary> vocabulary() const;

 private:
  mutable platform::Mutex mutex_;
  std::shared_ptr<const InstalledAsrModels> installed_ QUEDRA_GUARDED_BY(mutex_);
  std::shared_ptr<const Vocabulary> vocabulary_ QUEDRA_GUARDED_BY(mutex_);
};

}  // namespace rivulet
