// The operator threads of a window's calls when its caller raises their count.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <utility>

#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "platform/ml/ModelConfiguration.hpp"
#include "tests/Rivulet/support/LongAudioFixture.hpp"
#include "tests/support/ml/ForwardingModel.hpp"

namespace rivulet {
namespace {

// Passes every prediction on, noting the caller's thread raise and limit it ran under.
class ThreadsSeenModel final : public testing_support::ForwardingModel {
 public:
  using ForwardingModel::ForwardingModel;

  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input) override {
    note();
    return ForwardingModel::prediction(input);
  }
  platform::DictionaryFeatureProvider prediction(const platform::FeatureProvider& input,
                                                 platform::ModelState& state) override {
    note();
    return ForwardingModel::prediction(input, state);
  }

  // Raise and limit of each call, as pairs.
  std::set<std::pair<int, int>> seen() const {
    const std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void note() {
    const std::lock_guard lock(mutex_);
    seen_.emplace(platform::ModelCallThreadRaise::current(), platform::ModelCallThreadLimit::current());
  }

  mutable std::mutex mutex_;
  std::set<std::pair<int, int>> seen_;
};

// A window decoded on raised threads gives the raise to its encoder, the one large call; its
// decoding steps run on no more than their own model's count.
TEST(RaisedWindowThreadsTest, ARaisedWindowsStepsKeepTheirModelsThreadCount) {
  AsrModels models = testing::longAudioModels(AsrModelVersion::v3);
  std::shared_ptr<platform::Model>& large = models.encoder ? models.encoder : models.preprocessor;
  const auto encoder = std::make_shared<ThreadsSeenModel>(large);
  const auto joint = std::make_shared<ThreadsSeenModel>(models.joint);
  large = encoder;
  models.joint = joint;
  const int jointCount = platform::threadCountOf(joint->configuration());
  AsrManager manager(ASRConfig::defaultConfig(), models);
  const testing::Recording recording = testing::speech(4);

  for (const int raise : {0, 7}) {
    SCOPED_TRACE(raise);
    const platform::ModelCallThreadRaise raised(raise);
    TdtDecoderState state(manager.decoderLayerCount());
    EXPECT_EQ(manager.transcribe(std::span<const float>(recording.samples), state).text, recording.text);
  }
  EXPECT_EQ(encoder->seen(), (std::set<std::pair<int, int>>{{0, 0}, {7, 0}}));
  EXPECT_EQ(joint->seen(), (std::set<std::pair<int, int>>{{0, jointCount}, {7, jointCount}}));
}

}  // namespace
}  // namespace rivulet
