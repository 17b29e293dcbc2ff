/*
 * Checks asyncPrediction against a fake model, called with and without a state, with stop tokens
 * and from many threads. Each test builds its own model through plusOneModel and feeds it through
 * inputOf, so the prediction counts start from zero in each test. The count tells a call that
 * never reached the model from one whose answer was thrown away, and the state's "total" shows
 * which inputs were really run.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Tallow/ml/AsyncPrediction.hpp"
#include "platform/core/CancellationError.hpp"
#include "platform/ml/ModelError.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace tallow {
namespace {

using platform::DictionaryFeatureProvider;
using platform::FeatureDictionary;
using platform::ModelError;
using platform::MultiArray;
using platform::MultiArrayDataType;
using testing_support::FakeModel;
using testing_support::FakeModelState;

// Answers y = x + 1; a stateful call also adds x to the state "total".
FakeModel plusOneModel() {
  platform::ModelDescription description;
  description.inputs = {{"x", MultiArrayDataType::float32, {1}}};
  description.outputs = {{"y", MultiArrayDataType::float32, {1}}};
  description.states = {{"total", MultiArrayDataType::float32, {1}}};
  return FakeModel(description, [](const platform::FeatureProvider& input, FakeModelState* state) {
    const double x = input.featureValue("x")->value(0);
    // Thrown before the state is touched, so a failed stateful call leaves "total" as it was.
    if (x < 0) throw ModelError(ModelError::Kind::predictionFailed, "negative input");
    if (state) {
      // The new sum is never handed back to the state, so this relies on multiArray giving a
      // handle that shares the state's storage.
      MultiArray total = state->multiArray("total");
      total.setValue(0, total.value(0) + x);
    }
    MultiArray y({1}, MultiArrayDataType::float32);
    y.setValue(0, x + 1);
    return FeatureDictionary{{"y", y}};
  });
}

DictionaryFeatureProvider inputOf(double x) {
  MultiArray array({1}, MultiArrayDataType::float32);
  array.setValue(0, x);
  return DictionaryFeatureProvider({{"x", array}});
}

TEST(AsyncPredictionTest, ReturnsThePredictionAndUpdatesTheState) {
  FakeModel model = plusOneModel();
  EXPECT_EQ(asyncPrediction(model, inputOf(2)).featureValue("y")->value(0), 3);

  auto state = model.makeState();
  // The answer is dropped here; what counts is the effect on the state. Inputs 2 and 5 go through
  // the same state, so "total" ends at 0 + 2 + 5 = 7, while the stateless call above adds nothing
  // to it.
  asyncPrediction(model, inputOf(2), *state);
  EXPECT_EQ(asyncPrediction(model, inputOf(5), *state).featureValue("y")->value(0), 6);
  EXPECT_EQ(state->multiArray("total").value(0), 7);
  EXPECT_EQ(model.predictionCount(), 3);
}

TEST(AsyncPredictionTest, ACancelledCallerGetsCancellationAndTheModelNeverRuns) {
  FakeModel model = plusOneModel();
  auto state = model.makeState();
  std::stop_source source;
  // The stop comes before either call, so both overloads get a token that is already stopped.
  source.request_stop();
  EXPECT_THROW(asyncPrediction(model, inputOf(1), source.get_token()), platform::CancellationError);
  EXPECT_THROW(asyncPrediction(model, inputOf(1), *state, source.get_token()), platform::CancellationError);
  EXPECT_EQ(model.predictionCount(), 0);
  EXPECT_EQ(state->multiArray("total").value(0), 0);

  // A token that was never stopped changes nothing.
  std::stop_source idle;
  EXPECT_EQ(asyncPrediction(model, inputOf(1), idle.get_token()).featureValue("y")->value(0), 2);
}

TEST(AsyncPredictionTest, ThePredictionsErrorPassesOnUnchanged) {
  FakeModel model = plusOneModel();
  auto state = model.makeState();
  for (const bool stateful : {false, true}) {
    try {
      stateful ? asyncPrediction(model, inputOf(-1), *state) : asyncPrediction(model, inputOf(-1));
      ADD_FAILURE() << "no error, stateful " << stateful;
    } catch (const ModelError& error) {
      EXPECT_EQ(error.kind(), ModelError::Kind::predictionFailed);
      EXPECT_STREQ(error.what(), "negative input");
    }
  }
}

TEST(AsyncPredictionTest, ConcurrentCallersEachGetTheirOwnAnswer) {
  FakeModel model = plusOneModel();
  std::vector<double> answers(8, 0);
  {
    // A jthread joins when destroyed, so closing this inner scope waits for the callers, and the
    // checks below read answers only after the last write.
    std::vector<std::jthread> callers;
    for (int i = 0; i < 8; ++i) {
      // The index is captured by value because the loop goes on changing it while the threads run.
      // Each thread writes only its own element of answers, so no lock is needed.
      callers.emplace_back([&, i] {
        for (int round = 0; round < 50; ++round)
          answers[i] = asyncPrediction(model, inputOf(i)).featureValue("y")->value(0);
      });
    }
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(answers[i], i + 1);
  // 8 callers times 50 rounds.
  EXPECT_EQ(model.predictionCount(), 400);
}

}  // namespace
}  // namespace tallow
