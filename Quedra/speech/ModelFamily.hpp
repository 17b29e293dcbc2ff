// A family of speech models the application can load (Parakeet, Whisper): which model ids
// it serves, whether a model is on this computer, and loading one into an engine. A family
// lives in a folder of its own below this one and is listed once in ModelFamilies.
// Implementations are stateless and thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quedra {

class TranscriptionEngine;

class ModelFamily {
 public:
  using ProgressText = std::function<void(const std::string&)>;
  using ProgressFraction = std::function<void(double)>;

  virtual ~ModelFamily() = default;

  // True when `model` is one of this family's ids.
  virtual bool serves(const std::string& model) const = 0;

  // True when loading `model` would need no download. Never throws.
  virtual bool isCached(const std::string& model) const = 0;

  // Makes sure the model's files are here and loads them. `progress` receives every status
  // text in order and `onFraction` (may be empty) completion fractions, both from any
  // thread. Blocks until the engine is ready; throws the first error of any step unchanged.
  virtual std::shared_ptr<TranscriptionEngine> load(const std::string& model, const ProgressText& progress,
                                                    const ProgressFraction& onFraction) const = 0;

  // Makes the model's files again from their public source, for an engine that says it
  // needs that; the present files stay usable until the new ones are whole. Families
  // whose files never need it do nothing. Blocks; throws the first error of any step.
  virtual void convertAgain(const std::string& /*model*/, const ProgressText& /*progress*/,
                            const ProgressFraction& /*onFraction*/) const {}
};

}  // namespace quedra
