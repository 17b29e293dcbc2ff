// The polyphone classifier: for each target character it runs the sentence through the
// model with the target's token position and picks, among the readings the catalogue allows
// for that character, the one with the highest logit. Predictions run one at a time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Rivulet/tts/mandarin/MandarinBertTokenizer.hpp"
#include "Rivulet/tts/mandarin/MandarinPolyphoneCatalog.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

class MandarinG2pwModel {
 public:
  MandarinG2pwModel(std::shared_ptr<platform::Model> model, MandarinBertTokenizer tokenizer,
                    MandarinPolyphoneCatalog catalog, int maxLength);

  // Target position -> chosen label (bopomofo with a tone mark); targets without an answer
  // are left out. Throws the model's errors and MandarinAssetError(missingOutput).
  std::map<std::size_t, std::string> disambiguate(const std::vector<std::string>& chars,
                                                  const std::vector<std::size_t>& targets);

 private:
  std::vector<float> runOne(const MandarinBertTokenizer::Encoded& encoded, std::int64_t targetPosition);

  std::shared_ptr<platform::Model> model_;
  MandarinBertTokenizer tokenizer_;
  MandarinPolyphoneCatalog catalog_;
  int maxLength_;
  platform::Mutex mutex_;
};

}  // namespace rivulet
