/*
 * Builds a folder of empty model directories and a table of scripted stages keyed by file name,
 * then hands out a loader that turns an entry into a fake model. A load notes the compute units it
 * was asked for; a prediction stores copies of its inputs and then runs the stage's answer. One
 * mutex guards both records but not the stage table, so a test edits the table before loading. The
 * loader and its fakes keep a pointer to this object, which must outlive them.
 */
#include "tests/Rivulet/tts/styletts2/support/ScriptedStyleTTS2.hpp"

#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet::testing {

namespace {

using platform::FeatureDictionary;
using platform::FeatureProvider;
using platform::MultiArray;
using platform::MultiArrayDataType;
namespace Names = ModelNames::StyleTTS2;

constexpr auto f32 = MultiArrayDataType::float32;

MultiArray filled(std::vector<std::int64_t> shape, double value) {
  MultiArray array(std::move(shape), f32);
  array.fill(value);
  return array;
}

// The last dimension of an input.
std::int64_t last(const FeatureProvider& input, const std::string& name) {
  return input.featureValue(name)->shape().back();
}

// The shape lists stay empty because the answers size their tensors from the inputs they get.
platform::ModelDescription outputs(std::initializer_list<const char*> names) {
  platform::ModelDescription description;
  for (const auto* name : names) description.outputs.push_back({name, f32, {}});
  return description;
}

}  // namespace

ScriptedStyleTTS2::ScriptedStyleTTS2() {
  const auto models = folder_.path() / "styletts2";
  // create_directories accepts a folder that is already there, so names found in both lists do no
  // harm.
  for (const auto& name : Names::requiredModels()) std::filesystem::create_directories(models / name);
  for (const auto& name : Names::allModels()) std::filesystem::create_directories(models / name);

  const Stage bert{outputs({"bert_dur", "d_en"}), [](const FeatureProvider& input) {
                     const auto t = last(input, "input_ids");
                     // Each value tells where it came from: channel 2 of token 3 holds 203.
                     MultiArray dEn({1, 4, t}, f32);
                     for (std::int64_t c = 0; c < 4; ++c)
                       for (std::int64_t i = 0; i < t; ++i) dEn.setValue({0, c, i}, 100.0 * c + i);
                     return FeatureDictionary{{"bert_dur", filled({1, t, 3}, 0.5)}, {"d_en", dEn}};
                   }};
  const Stage sampler{outputs({"s_pred"}), [](const FeatureProvider&) {
                        return FeatureDictionary{{"s_pred", filled({1, 256}, 1.0)}};
                      }};
  stages[std::string(Names::textEncoderFile)] = {
      outputs({"t_en"}), [](const FeatureProvider& input) {
        return FeatureDictionary{{"t_en", filled({1, 2, last(input, "tokens")}, 0.25)}};
      }};
  // The answer takes its length from the input, so one stage serves the plain file and its
  // buckets. Each entry is a copy and can be changed alone.
  for (const auto file : {Names::bertFile, Names::bertT64File, Names::bertT128File, Names::bertT256File})
    stages[std::string(file)] = bert;
  for (const auto file : {Names::fusedDiffusionSamplerFile, Names::fusedDiffusionSamplerT64File,
                          Names::fusedDiffusionSamplerT128File, Names::fusedDiffusionSamplerT256File})
    stages[std::string(file)] = sampler;
  stages[std::string(Names::refEncoderFile)] = {outputs({"ref_s"}), [](const FeatureProvider&) {
                                                  return FeatureDictionary{{"ref_s", filled({1, 256}, -1.0)}};
                                                }};
  stages[std::string(Names::durationPredictorFile)] = {
      outputs({"d", "logits"}), [this](const FeatureProvider& input) {
        const auto n = last(input, "d_en");
        MultiArray d({1, n, 3}, f32);
        // Tokens come before channels here, the reverse of d_en: token 2, channel 1 holds 21.
        for (std::int64_t i = 0; i < n; ++i)
          for (std::int64_t c = 0; c < 3; ++c) d.setValue({0, i, c}, 10.0 * i + c);
        // Eight bins: +30 in as many as the token's frames, -30 in the rest.
        MultiArray logits({1, n, 8}, f32);
        // The sigmoid of 30 is almost exactly 1 and that of -30 almost 0, so the bins of a token
        // add up to its frames. A duration above 8 still fills only eight bins.
        for (std::int64_t i = 0; i < n; ++i) {
          const int frames = i < static_cast<std::int64_t>(durations.size()) ? durations[i] : 1;
          for (int k = 0; k < 8; ++k) logits.setValue({0, i, k}, k < frames ? 30.0 : -30.0);
        }
        return FeatureDictionary{{"d", d}, {"logits", logits}};
      }};
  stages[std::string(Names::fusedF0nHarSourceFile)] = {
      outputs({"f0", "n", "x_har"}), [](const FeatureProvider& input) {
        const auto f = last(input, "en");
        return FeatureDictionary{{"f0", filled({1, 2 * f}, 1.0)},
                                 {"n", filled({1, 2 * f}, 2.0)},
                                 {"x_har", filled({1, 1, f * 300}, 3.0)}};
      }};
  stages[std::string(Names::decoderPreFile)] = {
      outputs({"x_pre"}), [](const FeatureProvider& input) {
        return FeatureDictionary{{"x_pre", filled({1, 512, 2 * last(input, "asr")}, 0.1)}};
      }};
  stages[std::string(Names::decoderUpsampleFile)] = {
      outputs({"waveform"}), [this](const FeatureProvider& input) {
        // Zero is a set length too and gives an empty waveform. Otherwise 4 frames make 8 columns
        // of x_pre and 1200 samples.
        const auto samples = waveformSamples >= 0 ? waveformSamples : last(input, "x_pre") * 150;
        MultiArray wave({1, samples}, f32);
        // Each sample holds its own index, so a cut shows where it was made.
        for (std::int64_t i = 0; i < samples; ++i) wave.setValue({0, i}, static_cast<double>(i));
        return FeatureDictionary{{"waveform", wave}};
      }};
}

StyleTTS2ModelStore::Loader ScriptedStyleTTS2::loader() {
  return [this](const std::filesystem::path& path,
                const platform::ModelConfiguration& configuration) -> std::shared_ptr<platform::Model> {
    const auto file = path.filename().string();
    {
      std::lock_guard guard(lock_);
      loads_[file] = configuration.computeUnits;
    }
    // A file without a stage throws std::out_of_range here, after its load has been recorded.
    const auto& stage = stages.at(file);
    // The answer is copied at load time, so replacing a stage later reaches only models loaded
    // afterwards. The default answers still read `durations` and `waveformSamples` at each call.
    return std::make_shared<testing_support::FakeModel>(
        stage.description, [this, file, answer = stage.answer](const FeatureProvider& input, auto*) {
          FeatureDictionary copied;
          for (const auto& name : input.featureNames())
            copied.emplace(name, input.featureValue(name)->copy());
          {
            // The lock ends before the answer runs, so an answer may call calls() without a
            // deadlock.
            std::lock_guard guard(lock_);
            calls_.push_back({file, copied});
          }
          return answer(input);
        });
  };
}

std::vector<ScriptedStyleTTS2::Call> ScriptedStyleTTS2::calls() const {
  std::lock_guard guard(lock_);
  return calls_;
}

std::vector<ScriptedStyleTTS2::Call> ScriptedStyleTTS2::callsOf(const std::string& file) const {
  std::vector<Call> matching;
  // calls() returns a copy, so moving out of it leaves the record whole.
  for (auto& call : calls())
    if (call.file == file) matching.push_back(std::move(call));
  return matching;
}

std::map<std::string, platform::ComputeUnits> ScriptedStyleTTS2::loads() const {
  std::lock_guard guard(lock_);
  return loads_;
}

}  // namespace rivulet::testing
