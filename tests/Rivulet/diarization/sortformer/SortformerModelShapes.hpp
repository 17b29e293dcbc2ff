// The Sortformer models' inputs and outputs at the real sizes, for the stand-ins tests and
// benchmarks write. The streaming model: a chunk of 112 mel frames of 128 bands, a speaker cache of 188
// and a FIFO of 40 embeddings of 512 values, each with its length, in; the predictions of
// four speakers, the chunk's embeddings and their count out.
#pragma once

#include "platform/ml/ModelDescription.hpp"
#include "tests/support/ml/TinyModelWriting.hpp"

namespace rivulet::testing {

inline platform::ModelDescription streamingSortformerDescription() {
  using namespace testing_support::tiny_models;
  return {.inputs = {{"chunk", f32, {1, 112, 128}},
                     {"chunk_lengths", i32, {1}},
                     {"spkcache", f32, {1, 188, 512}},
                     {"spkcache_lengths", i32, {1}},
                     {"fifo", f32, {1, 40, 512}},
                     {"fifo_lengths", i32, {1}}},
          .outputs = {{"speaker_preds_out", f32, {1, -1, 4}},
                      {"chunk_pre_encoder_embs_out", f32, {1, -1, 512}},
                      {"chunk_pre_encoder_lengths_out", i32, {1}}}};
}

// The offline model's: a window of 3072 mel frames and its length in, the predictions of
// four speakers for its 384 output frames out.
inline platform::ModelDescription offlineSortformerDescription() {
  using namespace testing_support::tiny_models;
  return {.inputs = {{"mel", f32, {1, 128, 3072}}, {"mel_length", i32, {1}}},
          .outputs = {{"speaker_preds", f32, {1, 384, 4}}}};
}

}  // namespace rivulet::testing
