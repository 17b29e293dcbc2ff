// The stateful model's engine on a tiny six-layer model: batched prefill and the position
// it keeps, frames that advance it by one, reset and capture that restore the state
// exactly, the layout checks of the state buffers, and the conversion of stored voices.
#include <gtest/gtest.h>

#include <cstring>

#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorStateEngine.hpp"
#include "platform/ml/Float16.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorTestModels.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using Engine = ReridaVorStateEngine;
using reridavor_testing::StateModelOptions;
using reridavor_testing::writeStateModel;

// Writes a fake stateful model to disk and loads its folder twice, once per named function, to get
// the prefill and generate pair an Engine needs. Most tests zero or restore the state first, then
// prefill or generate, and read the outcome back with captureSnapshot. A snapshot holds raw
// half-precision bits of the key and value buffers plus the position, so comparing two whole
// snapshots shows whether a restore was exact. Where the memory layout matters, a hand-written
// state with padded rows replaces the model on disk.
ReridaVorStateModels loadStateModels(const fs::path& folder) {
  const auto function = [&](const char* name) {
    platform::ModelConfiguration configuration;
    configuration.functionName = name;
    return platform::Model::load(folder, configuration);
  };
  return {function("prefill"), function("generate")};
}

// Each call writes a new numbered folder, state1, state2 and so on, so models with different
// options do not overwrite each other. The directory is static and outlives the engines made in
// the tests.
ReridaVorStateModels stateModels(const StateModelOptions& options = {}) {
  static const testing_support::TemporaryDirectory dir;
  static int count = 0;
  const fs::path folder = dir / ("state" + std::to_string(++count) + ".mlmodelc");
  writeStateModel(folder, options);
  return loadStateModels(folder);
}

float half(std::uint16_t bits) { return platform::Float16{bits}.toFloat(); }

// Token t of the conditioning starts with the value t + 1.
std::vector<float> conditioning(std::size_t tokens) {
  std::vector<float> flat(tokens * 1024);
  for (std::size_t t = 0; t < tokens; ++t) flat[t * 1024] = static_cast<float>(t + 1);
  return flat;
}

TEST(ReridaVorStateEngineTest, PrefillWritesTokensInBatchesOf256AndKeepsThePosition) {
  struct Case {
    const char* name;
    bool reportsPosition;
    std::int64_t tokens;
    std::size_t given;  // tokens present in the flat conditioning
    // Expected prefill calls, which the fake model leaves in a value buffer at row 510, past the
    // tokens: 300 tokens take two, 256 and then 44.
    float calls;
  };
  for (const Case& c : {Case{"none", true, 0, 0, 0}, Case{"one batch", true, 256, 256, 1},
                        Case{"two batches", true, 300, 300, 2},
                        Case{"short conditioning, counted position", false, 300, 280, 2}}) {
    SCOPED_TRACE(c.name);
    Engine engine(stateModels({.reportsPosition = c.reportsPosition}), 6);
    engine.resetToZero();
    // The token count is passed apart from the data and may exceed it. With 280 of 300 tokens
    // given, positions 280 to 299 must read zero while the position still ends at 300.
    engine.prefill(conditioning(c.given), c.tokens);
    EXPECT_EQ(engine.position(), static_cast<float>(c.tokens));
    const Engine::Fp16Snapshot snapshot = engine.captureSnapshot();
    ASSERT_EQ(snapshot.kBuffers.size(), 6U);
    EXPECT_EQ(half(snapshot.vBuffers[0][510 * 1024]), c.calls);
    for (std::int64_t t = 0; t < c.tokens; ++t) {
      const auto expected = static_cast<std::size_t>(t) < c.given ? static_cast<float>(t + 1) : 0.0F;
      ASSERT_EQ(half(snapshot.kBuffers[0][static_cast<std::size_t>(t) * 1024]), expected) << t;
    }
  }
}

TEST(ReridaVorStateEngineTest, FramesAdvanceByOneAndAResetRestoresTheStateExactly) {
  Engine engine(stateModels(), 6);
  engine.resetToZero();
  engine.prefill(conditioning(3), 3);
  const Engine::Fp16Snapshot voice = engine.captureSnapshot();
  EXPECT_EQ(voice.position, 3.0F);

  const std::vector<float> noise(32, 0.25F);
  const Engine::Frame first = engine.generateFrame(std::vector<float>(32, 1.0F), noise);
  // The fake's latent is the noise plus a hundredth of the position before the frame, 0.25 + 3 x
  // 0.01, written in float steps so that exact equality can hold.
  EXPECT_EQ(first.latent, std::vector<float>(32, 0.25F + 3.0F * 0.01F));
  EXPECT_EQ(first.eosLogit, -7.0F);
  const Engine::Frame second = engine.generateFrame(first.latent, noise);
  EXPECT_EQ(second.eosLogit, -5.0F);
  EXPECT_EQ(engine.position(), 5.0F);
  EXPECT_NE(engine.captureSnapshot(), voice);

  // Back to the voice: buffers, position and the next frame are as the first time.
  engine.reset(voice);
  EXPECT_EQ(engine.captureSnapshot(), voice);
  const Engine::Frame again = engine.generateFrame(std::vector<float>(32, 1.0F), noise);
  EXPECT_EQ(again.latent, first.latent);
  EXPECT_EQ(again.eosLogit, first.eosLogit);

  // Five key buffers against six value buffers. The refused reset must leave the position alone:
  // it stays at 4, the restored 3 plus the one frame since.
  Engine::Fp16Snapshot shortSnapshot = voice;
  shortSnapshot.kBuffers.pop_back();
  EXPECT_THROW(engine.reset(shortSnapshot), ReridaVORError);
  EXPECT_EQ(engine.position(), 4.0F);
}

TEST(ReridaVorStateEngineTest, StateBuffersAndOutputsOfTheWrongKindAreRefused) {
  const auto expectStateError = [](const std::function<void()>& call, Engine::StateError::Kind kind,
                                   const std::string& name, std::int64_t actual = 0) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const Engine::StateError& error) {
      EXPECT_EQ(error.kind(), kind);
      EXPECT_EQ(error.name(), name);
      if (kind == Engine::StateError::Kind::stateBufferMismatch) {
        EXPECT_EQ(error.expected(), Engine::kBufferValues);
        EXPECT_EQ(error.actual(), actual);
      }
    }
  };
  // Construction accepts the wrong layout; it is refused when the state is touched, by reset and
  // capture alike, naming the first key buffer.
  Engine singlePrecision(stateModels({.stateType = platform::MultiArrayDataType::float32}), 6);
  expectStateError([&] { singlePrecision.resetToZero(); }, Engine::StateError::Kind::unsupportedStateLayout,
                   "k_cache0");
  expectStateError([&] { singlePrecision.captureSnapshot(); },
                   Engine::StateError::Kind::unsupportedStateLayout, "k_cache0");
  Engine small(stateModels({.stateShape = {1000}}), 6);
  expectStateError([&] { small.resetToZero(); }, Engine::StateError::Kind::stateBufferMismatch, "k_cache0",
                   1000);

  // Empty latent and noise are enough, because the expected failure is the absent output. A frame
  // that fails must not move the position.
  Engine noEos(stateModels({.reportsEos = false}), 6);
  noEos.resetToZero();
  expectStateError([&] { noEos.generateFrame({}, {}); }, Engine::StateError::Kind::missingOutput, "is_eos");
  EXPECT_EQ(noEos.position(), 0.0F);
}

// A state whose buffers pad every position row to 1040 values.
class PaddedState final : public platform::ModelState {
 public:
  PaddedState() {
    for (const char* prefix : {"k_cache", "v_cache"}) {
      for (int i = 0; i < 6; ++i) {
        // The arrays are built on pointers into these vectors. Growing storage_ moves the inner
        // vectors but keeps their heap blocks, so earlier pointers stay valid. The filler 0x7777
        // is 30583, above the 30000 that is the largest value the test writes, so padding read as
        // data would show.
        auto& storage =
            storage_.emplace_back(static_cast<std::size_t>(512 * 1040), platform::Float16{0x7777});
        // The shape has 16 x 64 = 1024 values per position but the stride between positions is
        // 1040, leaving 16 unused per row. Logical element 1024, the start of position 1, sits at
        // offset 1040.
        arrays_.emplace(
            prefix + std::to_string(i),
            platform::MultiArray(storage.data(), {1, 512, 16, 64}, platform::MultiArrayDataType::float16,
                                 {512 * 1040, 1040, 64, 1}));
      }
    }
  }
  std::vector<std::string> stateNames() const override { return {}; }
  platform::MultiArray multiArray(const std::string& name) const override { return arrays_.at(name); }
  const std::vector<platform::Float16>& storage(std::size_t index) const { return storage_[index]; }

 private:
  // Declared before the arrays that point into it, so on destruction the arrays go first.
  std::vector<std::vector<platform::Float16>> storage_;
  std::map<std::string, platform::MultiArray> arrays_;
};

class PaddedStateModel final : public testing_support::FakeModel {
 public:
  PaddedStateModel() : FakeModel({}, [](const auto&, auto*) { return platform::FeatureDictionary{}; }) {}
  std::unique_ptr<platform::ModelState> makeState() override { return std::make_unique<PaddedState>(); }
};

TEST(ReridaVorStateEngineTest, PaddedBuffersAreWrittenAndReadInLogicalOrder) {
  const auto model = std::make_shared<PaddedStateModel>();
  Engine engine({model, model}, 6);
  Engine::Fp16Snapshot snapshot;
  for (int i = 0; i < 6; ++i) {
    // Neighbours differ by 7 until the wrap at 30000, and the next layer's element by 1: element
    // 5000 of layer 2 is 35002 % 30000 = 5002.
    std::vector<std::uint16_t> values(static_cast<std::size_t>(Engine::kBufferValues));
    for (std::size_t j = 0; j < values.size(); ++j)
      values[j] = static_cast<std::uint16_t>((j * 7 + i) % 30000);
    snapshot.kBuffers.push_back(values);
    for (auto& value : values) value = static_cast<std::uint16_t>(value + 1);
    snapshot.vBuffers.push_back(std::move(values));
  }
  snapshot.position = 17.0F;
  engine.reset(snapshot);
  EXPECT_EQ(engine.captureSnapshot(), snapshot);
}

TEST(ReridaVorStateEngineTest, StoredVoicesConvertToHalfPrecisionBuffers) {
  const auto voice = [](int layers, std::int64_t seqLen, std::size_t floats) {
    ReridaVorVoiceCacheSnapshot snapshot;
    snapshot.cacheSeqLen = seqLen;
    for (int i = 0; i < layers; ++i) {
      std::vector<float> cache(floats);
      // Values cycle from 0.5 to 999.5. Half precision still resolves steps of 0.5 below 1024, so
      // the conversion is exact and can be compared with equality.
      for (std::size_t j = 0; j < cache.size(); ++j) cache[j] = static_cast<float>(j % 1000) + 0.5F;
      snapshot.layers.push_back({std::move(cache), 40 + i});
    }
    return snapshot;
  };
  struct Bad {
    ReridaVorVoiceCacheSnapshot snapshot;
    int layers;
    std::string message;
  };
  // A position takes 2048 floats, keys and values together, so ten need 20480. The 513-position
  // case has no floats at all, which pins that capacity is checked before the float count.
  for (const Bad& bad :
       {Bad{voice(6, 1, 2048), 24, "voice snapshot layer count 6 != model layer count 24"},
        Bad{voice(6, 513, 0), 6, "voice snapshot seqLen 513 exceeds capacity 512"},
        Bad{voice(6, 10, 10 * 2048 - 1), 6, "voice snapshot layer 0 has 20479 floats, expected 20480"}}) {
    try {
      Engine::fp16Snapshot(bad.snapshot, bad.layers);
      ADD_FAILURE() << bad.message;
    } catch (const ReridaVORError& error) {
      EXPECT_EQ(error.payload(), bad.message);
    }
  }

  EXPECT_NO_THROW(Engine::fp16Snapshot(voice(1, 512, 512 * 2048), 1));
  const Engine::Fp16Snapshot converted = Engine::fp16Snapshot(voice(6, 10, 10 * 2048), 6);
  // Taken from the first layer's offset of 40, not from the ten cached positions.
  EXPECT_EQ(converted.position, 40.0F);
  ASSERT_EQ(converted.kBuffers.size(), 6U);
  for (int i = 0; i < 6; ++i) {
    const auto& keys = converted.kBuffers[static_cast<std::size_t>(i)];
    const auto& values = converted.vBuffers[static_cast<std::size_t>(i)];
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(Engine::kBufferValues));
    EXPECT_EQ(half(keys[0]), 0.5F);
    // Ten positions give 10240 keys, then 10240 values. Index 10239 holds 10239 % 1000 + 0.5 =
    // 239.5, and the buffers are zero after their data.
    EXPECT_EQ(half(keys[10239]), 239.5F);
    EXPECT_EQ(half(values[0]), 240.5F);  // element 10240 of the layer
    EXPECT_EQ(keys[10240], 0);
    EXPECT_EQ(values[Engine::kBufferValues - 1], 0);
  }
}

}  // namespace
}  // namespace rivulet
