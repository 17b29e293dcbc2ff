// The catalogue models the converter makes map to the hub folder of their public checkpoint
// and the weights it is converted to; the others have none.
#include <gtest/gtest.h>

#include <algorithm>

#include "Susurra/models/PublicCheckpoint.hpp"
#include "Tallow/util/Glob.hpp"

namespace susurra {
namespace {

TEST(PublicCheckpointTest, CatalogueModelsMapToTheirCheckpoint) {
  // An empty repository means that the model has no public checkpoint. The precision defaults to
  // float32, so a row names it only when it differs.
  struct Case {
    std::string model;
    std::optional<std::string> repository;
    std::string precision = "float32";
  };
  const std::vector<Case> cases{
      {"openai_whisper-large-v3-v20240930_turbo", "openai/whisper-large-v3-turbo"},
      {"openai_whisper-large-v3-v20240930_626MB", "openai/whisper-large-v3-turbo", "int8"},
      {"openai_whisper-tiny", "openai/whisper-tiny"},
      {"openai_whisper-base.en", "openai/whisper-base.en"},
      {"openai_whisper-small.en", "openai/whisper-small.en"},
      {"openai_whisper-medium", "openai/whisper-medium"},
      {"openai_whisper-large-v2", "openai/whisper-large-v2"},
      {"openai_whisper-large-v3", "openai/whisper-large-v3"},
      // Compressed sets, other publishers and names the converter never writes.
      {"openai_whisper-large-v3_947MB", std::nullopt},
      {"openai_whisper-large-v3-v20240930_turbo_632MB", std::nullopt},
      {"openai_whisper-large-v3-v20240930", std::nullopt},
      {"distil-whisper_distil-large-v3", std::nullopt},
      {"openai_whisper-", std::nullopt},
      {"whisper-tiny", std::nullopt},
      {"parakeet-tdt-0.6b-v3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const auto checkpoint = PublicCheckpoint::of(c.model);
    // The assertion ends the test on a mismatch, so both optionals are known to agree before
    // either is dereferenced below.
    ASSERT_EQ(checkpoint.has_value(), c.repository.has_value());
    if (!checkpoint) continue;
    EXPECT_EQ(checkpoint->repository, *c.repository);
    EXPECT_EQ(checkpoint->precision, c.precision);
  }
}

TEST(PublicCheckpointTest, GlobsTakeWhatTheConverterReadsAndNothingElse) {
  const std::vector<std::string> wanted{"config.json",
                                        "model.safetensors",
                                        "model.safetensors.index.json",
                                        "model-00001-of-00002.safetensors",
                                        "tokenizer.json",
                                        "tokenizer_config.json",
                                        "vocab.json",
                                        "merges.txt",
                                        "special_tokens_map.json",
                                        "added_tokens.json",
                                        "normalizer.json"};
  // The hard case is model.fp32-00001-of-00002.safetensors: it starts with "model" and ends in
  // ".safetensors" like the wanted files, so a loose pattern such as model*.safetensors would take
  // it and fetch a second set of weights. The bin, msgpack and h5 files hold weights in other
  // formats.
  const std::vector<std::string> unwanted{"pytorch_model.bin", "flax_model.msgpack",
                                          "tf_model.h5",       "model.fp32-00001-of-00002.safetensors",
                                          "README.md",         "generation_config.json"};
  // Each name is matched as a list of one, so a non-empty answer means that this glob takes it.
  // One matching glob is enough, which mirrors a download that fetches the union of its patterns.
  const auto taken = [](const std::string& name) {
    const auto& globs = PublicCheckpoint::globs();
    return std::any_of(globs.begin(), globs.end(),
                       [&](const std::string& glob) { return !tallow::matching({name}, glob).empty(); });
  };
  // Both directions are needed: the first loop catches a glob that is missing or too narrow, the
  // second one that is too wide. The file name is printed on failure.
  for (const auto& name : wanted) EXPECT_TRUE(taken(name)) << name;
  for (const auto& name : unwanted) EXPECT_FALSE(taken(name)) << name;
}

}  // namespace
}  // namespace susurra
