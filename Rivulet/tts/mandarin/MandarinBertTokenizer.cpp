/*
 * Turns a list of characters into the fixed-length id, mask and type rows a BERT model takes.
 * Loading numbers the tokens by line, and the constructor refuses a vocabulary without the four
 * special tokens. Encoding can then rely on their ids and does not fail on an unknown character,
 * which becomes [UNK].
 */
#include "Rivulet/tts/mandarin/MandarinBertTokenizer.hpp"

#include <stdexcept>

#include "Rivulet/tts/mandarin/MandarinAssetError.hpp"
#include "platform/core/Files.hpp"
#include "platform/core/TextPieces.hpp"

namespace rivulet {

MandarinBertTokenizer MandarinBertTokenizer::load(const std::filesystem::path& vocabFile) {
  const std::optional<std::string> text = platform::files::read(vocabFile);
  if (!text) throw std::runtime_error("No file at " + vocabFile.string());
  const std::vector<std::string> lines = platform::piecesBetween(*text, '\n');
  if (lines.empty()) throw MandarinAssetError::emptyVocab(vocabFile.string());
  std::map<std::string, std::int32_t, std::less<>> vocab;
  // Ids count from 0, and a blank line inside the file still uses up its number, so the tokens
  // below it keep their ids.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An empty last line, as a closing newline can leave, is not a token.
    if (line.empty() && i + 1 == lines.size()) continue;
    // If a token occurs twice, the later line's id replaces the earlier one.
    vocab[line] = static_cast<std::int32_t>(i);
  }
  return MandarinBertTokenizer(std::move(vocab));
}

MandarinBertTokenizer::MandarinBertTokenizer(std::map<std::string, std::int32_t, std::less<>> vocab)
    : vocab_(std::move(vocab)) {
  const auto idOf = [this](const char* token) {
    const auto found = vocab_.find(token);
    if (found == vocab_.end()) throw MandarinAssetError::missingSpecialToken(token);
    return found->second;
  };
  clsId_ = idOf("[CLS]");
  sepId_ = idOf("[SEP]");
  padId_ = idOf("[PAD]");
  unkId_ = idOf("[UNK]");
}

MandarinBertTokenizer::Encoded MandarinBertTokenizer::encode(const std::vector<std::string>& chars,
                                                             int maxLength) const {
  // Two places go to [CLS] and [SEP]. The clamp to 0 comes before the cast, which would turn a
  // negative number into a huge one.
  const std::size_t kept = std::min(chars.size(), static_cast<std::size_t>(std::max(maxLength - 2, 0)));
  Encoded encoded;
  encoded.inputIds.push_back(clsId_);
  for (std::size_t i = 0; i < kept; ++i) {
    // Position 0 holds [CLS], hence the shift by one. Characters cut off at the end get no entry,
    // so this list can be shorter than `chars`.
    encoded.tokenPositionForChar.push_back(static_cast<std::int64_t>(i) + 1);
    const auto found = vocab_.find(chars[i]);
    encoded.inputIds.push_back(found == vocab_.end() ? unkId_ : found->second);
  }
  encoded.inputIds.push_back(sepId_);
  encoded.attentionMask.assign(encoded.inputIds.size(), 1);
  // With maxLength 6 and three characters, the row is [CLS], three ids, [SEP] and one [PAD], and
  // the mask is 1 1 1 1 1 0.
  while (static_cast<int>(encoded.inputIds.size()) < maxLength) {
    encoded.inputIds.push_back(padId_);
    encoded.attentionMask.push_back(0);
  }
  encoded.tokenTypeIds.assign(static_cast<std::size_t>(maxLength), 0);
  return encoded;
}

}  // namespace rivulet
