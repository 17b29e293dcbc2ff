/*
 * Holds the work that decoders share around a model call. prepareDecoderInputs asks the derived
 * class for its sizes and allocates the arrays of a task; prefillDecoderInputs then replaces the
 * prompt in that same object with the one the options ask for. During decoding, updateKVCache and
 * updateAlignmentWeights copy a step's results into the arrays in place. Both check types, shapes
 * and bounds before the first write, because the copying goes through raw pointers.
 */
#include "Susurra/decoder/TextDecoding.hpp"

#include <algorithm>
#include <cstring>
#include <thread>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/models/Constants.hpp"
#include "Tallow/ml/MultiArrayHelpers.hpp"

namespace susurra {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// With its marker token, previous text takes up to 112 tokens; start, language, task and timestamp
// tokens make that 116, so a prefix then gets min(112, 222 - 116) = 106. Without previous text it
// can have the full 112.
constexpr std::size_t kPreviousTextTokens = 111;
constexpr std::size_t kPrefixTokens = 112;
constexpr std::size_t kPromptLimit = 222;
// Below this many elements per step a copy on the calling thread beats waking workers.
constexpr std::int64_t kParallelCopyElements = 1 << 16;

WhisperError invalidOutput() { return WhisperError::decodingLogitsFailed("Invalid model output"); }

// Cuts to the last lastCount tokens first and filters second, so special tokens in that tail use
// up places: with lastCount 3, five tokens of which the last is special yield two.
std::vector<std::int64_t> textTokens(const std::vector<std::int64_t>& tokens, std::size_t lastCount,
                                     std::int64_t specialTokenBegin) {
  const std::size_t from = tokens.size() > lastCount ? tokens.size() - lastCount : 0;
  std::vector<std::int64_t> kept;
  for (std::size_t i = from; i < tokens.size(); ++i) {
    if (tokens[i] < specialTokenBegin) kept.push_back(tokens[i]);
  }
  return kept;
}

// Runs `body(first, last)` over [0, count), split over a few threads when the work is large.
template <typename Body>
void forRows(std::int64_t count, std::int64_t elementsPerRow, Body body) {
  const std::int64_t threads = count * elementsPerRow >= kParallelCopyElements ? 4 : 1;
  if (threads == 1) {
    body(0, count);
    return;
  }
  std::vector<std::jthread> workers;
  // Rounded up so that no row is left over: 10 rows give a step of 3, workers take rows 3-5, 6-8
  // and 9, and the calling thread takes 0-2.
  const std::int64_t step = (count + threads - 1) / threads;
  for (std::int64_t first = step; first < count; first += step) {
    // The workers hold body by reference; the jthreads join when the vector is destroyed, before
    // forRows returns, so body outlives them.
    workers.emplace_back([&body, first, last = std::min(count, first + step)] { body(first, last); });
  }
  body(0, std::min(count, step));
}

}  // namespace

std::shared_ptr<DecodingInputsType> TextDecoding::prepareDecoderInputs(
    const std::vector<std::int64_t>& prompt) {
  const auto embedDim = kvCacheEmbedDim();
  if (!embedDim) throw WhisperError::prepareDecoderInputsFailed("Unable to determine kvCacheEmbedDim");
  const auto maxLength = kvCacheMaxSequenceLength();
  if (!maxLength)
    throw WhisperError::prepareDecoderInputsFailed("Unable to determine kvCacheMaxSequenceLength");
  const auto window = windowSize();
  if (!window) throw WhisperError::prepareDecoderInputsFailed("Unable to determine encoderOutputDim");
  // A decode writes mask positions up to the token context; a shorter cache would overflow.
  if (*maxLength < Constants::maxTokenContext) {
    throw WhisperError::prepareDecoderInputsFailed("The key-value cache holds fewer than " +
                                                   std::to_string(Constants::maxTokenContext) + " positions");
  }
  const platform::Float16 zero = platform::Float16::fromFloat(0);
  auto inputIds = tallow::makeMultiArray({1}, MultiArrayDataType::int32, std::int32_t{0});
  auto cacheLength = tallow::makeMultiArray({1}, MultiArrayDataType::int32, std::int32_t{0});
  auto keyCache = tallow::makeMultiArray({1, *embedDim, 1, *maxLength}, MultiArrayDataType::float16, zero);
  auto valueCache = tallow::makeMultiArray({1, *embedDim, 1, *maxLength}, MultiArrayDataType::float16, zero);
  auto alignment = tallow::makeMultiArray({*maxLength, *window}, MultiArrayDataType::float16, zero);
  auto updateMask = tallow::makeMultiArray({1, *maxLength}, MultiArrayDataType::int32, std::int32_t{0});
  auto paddingMask = tallow::makeMultiArray({1, *maxLength}, MultiArrayDataType::float16,
                                            platform::Float16::fromFloat(DecodingInputs::kMaskedPosition));
  // Same starting state that DecodingInputs::reset brings back between attempts: position 0 open
  // and marked for update, later ones masked and not updated.
  updateMask.setValue(0, 1);
  paddingMask.setValue(0, 0);
  return std::make_shared<DecodingInputs>(prompt, std::move(inputIds), std::move(cacheLength),
                                          std::move(keyCache), std::move(valueCache), std::move(alignment),
                                          std::move(updateMask), std::move(paddingMask));
}

std::shared_ptr<DecodingInputsType> TextDecoding::prefillDecoderInputs(
    std::shared_ptr<DecodingInputsType> decoderInputs, const std::optional<DecodingOptions>& options) {
  const auto tokenizerNow = tokenizer();
  if (!tokenizerNow) throw WhisperError::tokenizerUnavailable();
  auto* inputs = decoderInputs.get();
  if (!inputs)
    throw WhisperError::prepareDecoderInputsFailed("Unable to cast decoderInputs to DecodingInputs");
  const SpecialTokens& special = tokenizerNow->specialTokens();

  // Built aside and installed at the end. The full order is previous-text marker, previous text,
  // start, language, task, timestamp token, prefix; without options it is the start token alone.
  std::vector<std::int64_t> prompt{special.startOfTranscriptToken};
  if (options) {
    if (isModelMultilingual()) {
      const std::string language = options->language.value_or(Constants::defaultLanguageCode);
      // A language the tokenizer has no token for becomes the English token instead of an error.
      prompt.push_back(tokenizerNow->convertTokenToId("<|" + language + "|>").value_or(special.englishToken));
      const char* task = options->task == DecodingTask::translate ? "<|translate|>" : "<|transcribe|>";
      prompt.push_back(tokenizerNow->convertTokenToId(task).value_or(special.transcribeToken));
    }
    prompt.push_back(options->withoutTimestamps ? special.noTimestampsToken : special.timeTokenBegin);
    if (options->promptTokens) {
      const auto previous =
          textTokens(*options->promptTokens, kPreviousTextTokens, special.specialTokenBegin);
      // The marker goes in only with text behind it; promptTokens made up of special tokens alone
      // leave the prompt as it was.
      if (!previous.empty()) {
        std::vector<std::int64_t> withPrevious{special.startOfPreviousToken};
        withPrevious.insert(withPrevious.end(), previous.begin(), previous.end());
        withPrevious.insert(withPrevious.end(), prompt.begin(), prompt.end());
        prompt = std::move(withPrevious);
      }
    }
    if (options->prefixTokens) {
      // The size test comes first because the sizes are unsigned: 222 minus a longer prompt would
      // wrap to a huge number instead of going negative.
      const std::size_t room =
          prompt.size() >= kPromptLimit ? 0 : std::min(kPrefixTokens, kPromptLimit - prompt.size());
      const auto prefix = textTokens(*options->prefixTokens, room, special.specialTokenBegin);
      if (room > 0) prompt.insert(prompt.end(), prefix.begin(), prefix.end());
    }
  }
  inputs->initialPrompt() = std::move(prompt);
  // Only position 0 is set here. Other mask entries keep their values, so inputs that have already
  // been through a decode need reset as well.
  inputs->kvCacheUpdateMask().setValue(0, 1);
  inputs->decoderKeyPaddingMask().setValue(0, 0);
  return decoderInputs;
}

void TextDecoding::updateKVCache(MultiArray& keyTensor, const MultiArray& keySlice, MultiArray& valueTensor,
                                 const MultiArray& valueSlice, std::int64_t insertAtIndex) {
  for (const MultiArray* array :
       std::initializer_list<const MultiArray*>{&keyTensor, &keySlice, &valueTensor, &valueSlice}) {
    if (array->dataType() != MultiArrayDataType::float16 || array->rank() < 4) throw invalidOutput();
  }
  // One set of offsets serves both slices and both caches: their layouts must agree.
  if (keySlice.shape() != valueSlice.shape() || keySlice.strides() != valueSlice.strides() ||
      keyTensor.shape() != valueTensor.shape()) {
    throw invalidOutput();
  }
  const std::int64_t rows = keyTensor.shape()[1];
  const std::int64_t positions = keySlice.shape()[3];
  // A slice may have more rows than the cache; the extra ones are ignored. With 224 cache
  // positions, a single new position fits at index 223 and is refused at 224.
  if (keySlice.shape()[1] < rows || insertAtIndex < 0 || insertAtIndex + positions > keyTensor.shape()[3]) {
    throw invalidOutput();
  }
  // The caches were compared by shape alone, so each is addressed with its own strides, while S
  // serves both slices. With K[1] = 224 and K[3] = 1, row 2 at position 5 is element 2 * 224 + 5 =
  // 453.
  const auto& S = keySlice.strides();
  const auto& K = keyTensor.strides();
  const auto& V = valueTensor.strides();
  const auto* keySource = static_cast<const std::uint16_t*>(keySlice.dataPointer());
  const auto* valueSource = static_cast<const std::uint16_t*>(valueSlice.dataPointer());
  auto* keyTarget = static_cast<std::uint16_t*>(keyTensor.dataPointer());
  auto* valueTarget = static_cast<std::uint16_t*>(valueTensor.dataPointer());
  // Each call gets its own range of rows, so the threads write different elements and need no
  // lock.
  forRows(rows, positions, [&](std::int64_t first, std::int64_t last) {
    for (std::int64_t j = first; j < last; ++j) {
      for (std::int64_t i = 0; i < positions; ++i) {
        const std::int64_t source = j * S[1] + i * S[3];
        keyTarget[j * K[1] + (insertAtIndex + i) * K[3]] = keySource[source];
        valueTarget[j * V[1] + (insertAtIndex + i) * V[3]] = valueSource[source];
      }
    }
  });
}

void TextDecoding::updateAlignmentWeights(MultiArray& alignmentTensor, const MultiArray& alignmentSlice,
                                          std::int64_t insertAtIndex) {
  if (alignmentTensor.dataType() != MultiArrayDataType::float16 ||
      alignmentSlice.dataType() != MultiArrayDataType::float16 || alignmentTensor.rank() != 2 ||
      alignmentSlice.rank() < 2) {
    throw invalidOutput();
  }
  const std::int64_t columns = alignmentTensor.shape()[1];
  // Weights land one row after insertAtIndex, so -1 is accepted and fills row 0, and with 224 rows
  // the last accepted index is 222.
  const std::int64_t row = insertAtIndex + 1;
  if (alignmentSlice.shape()[1] < columns || row < 0 || row >= alignmentTensor.shape()[0])
    throw invalidOutput();
  const auto& A = alignmentTensor.strides();
  const auto& S = alignmentSlice.strides();
  const auto* source = static_cast<const std::uint16_t*>(alignmentSlice.dataPointer());
  auto* target = static_cast<std::uint16_t*>(alignmentTensor.dataPointer());
  for (std::int64_t i = 0; i < columns; ++i) target[row * A[0] + i * A[1]] = source[i * S[1]];
}

}  // namespace susurra
