/*
 * Runs the multilingual recognizer on scripted fake models to check that custom vocabulary terms
 * tip a near miss into the right word, and that their effect starts and stops where it should. The
 * decoding tests share the scene set by hesitateOverW4(): w3 is heard, then silence narrowly beats
 * w4, so a w4 in the text shows the boost at work. Terms go in through setCustomVocabulary(),
 * before or after loading, act while process() decodes chunks, and are judged by what finish()
 * returns. Call counts taken around a run tell which step model chose the tokens, and captured log
 * lines tell what the recognizer reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/Rivulet/asr/streaming/multilingual/MultilingualFakeModels.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"

namespace rivulet {
namespace {

using namespace multilingual_test;

// The models whose call counts tell the decoding paths apart. "decoder" and
// "joint_noencproj_batched" are left out, so a row that ships them makes no claim about how often
// they run.
const std::vector<std::string> kStepModels{"decoder_joint_argmax", "decoder_joint_noencproj", "decoder_joint",
                                           "joint"};

// The model hears w3 on the first frame; on the second, silence wins over w4 by 10 to 7,
// close enough for a boost of 4.5 to turn it round.
void hesitateOverW4(MultilingualModels& models) {
  // Boosted, w4 scores 7 + 4.5 = 11.5 and beats the blank's 10. With a rival logit below 5.5 the
  // boost could no longer win, and the biased expectations of w4 would fail.
  models.scriptedLogit = 10;
  models.rivalLogit = 7;
  models.rivals = {{1, 4}};
  // Tokens come from chunk 0 only, so a second chunk of audio adds nothing to the text.
  models.script = [](int chunk, int frame) {
    return chunk == 0 && frame == 0 ? std::vector<int>{3} : std::vector<int>{};
  };
}

// No weight is given, so these terms get the default boost, which the logits of hesitateOverW4()
// are tuned to.
std::vector<CustomVocabularyTerm> terms(std::initializer_list<const char*> texts) {
  std::vector<CustomVocabularyTerm> out;
  for (const char* text : texts) out.emplace_back(text);
  return out;
}

// Every step model gets an entry, also one the row does not ship, so at() cannot throw when two
// snapshots are compared.
std::map<std::string, int> stepCalls(const MultilingualModels& models) {
  std::map<std::string, int> calls;
  for (const std::string& name : kStepModels) calls[name] = models.calls(name);
  return calls;
}

const std::string kBiasDisabled =
    "Custom vocabulary requires a logits-producing step decoder, but only the fused-argmax "
    "(decoder_joint_argmax) asset is loaded. Vocabulary biasing is DISABLED. Ship the "
    "decoder_joint_noencproj or decoder_joint asset to enable it.";

// The same near miss is sent through different sets of model files, so the boost must act alike
// wherever a path takes its logits from: a separate joint, a fused step or a batch of windows.
TEST(StreamingNemotronMultilingualVocabularyTest, ABoostedTermIsRecognizedWhereThePlainChoiceMissesIt) {
  struct Case {
    std::string path;
    std::set<std::string> files;
    // Set in exactly the rows that ship a "noencproj" model, here and in the next test.
    bool projection;
    bool paddedLogits = false;
  };
  const std::vector<Case> cases{
      {"bare", {"encoder", "decoder", "joint"}, false},
      {"B1", {"encoder", "decoder_joint"}, false},
      {"B3", {"encoder", "decoder_joint_noencproj"}, true},
      {"B2 beside B1", {"encoder", "decoder_joint_argmax", "decoder_joint"}, false},
      {"speculative windows", {"encoder", "decoder", "joint_noencproj_batched", "decoder_joint"}, true},
      {"speculative windows over padded logits",
       {"encoder", "decoder", "joint_noencproj_batched", "decoder_joint"},
       true,
       true},
  };
  for (const Case& c : cases) {
    MultilingualModels models(c.files);
    hesitateOverW4(models);
    models.withProjection = c.projection;
    models.paddedBatchedLogits = c.paddedLogits;
    // A new recognizer for each vocabulary starts the stream over, so the script's chunk 0 is
    // heard again and no matched text carries over from the run before.
    const auto run = [&](const std::vector<CustomVocabularyTerm>& vocabulary) {
      auto recognizer = models.recognizer();
      recognizer->setCustomVocabulary(vocabulary);
      recognizer->process(std::vector<float>(2 * kChunk));
      return recognizer->finishWithTokenTimings();
    };
    EXPECT_EQ(run({}).first, "w3") << c.path;
    // A vocabulary without w4 must change nothing: the boost belongs to the terms' own tokens and
    // is not a general handicap for silence.
    EXPECT_EQ(run(terms({"w9 w10"})).first, "w3") << c.path;
    // The unrelated term stays in the list, so the matching one has to work beside it and not only
    // when alone.
    const auto [text, timings] = run(terms({"w9 w10", "w3 w4"}));
    EXPECT_EQ(text, "w3 w4") << c.path;
    ASSERT_EQ(timings.size(), 2u) << c.path;
    EXPECT_DOUBLE_EQ(timings[1].startTime, 0.08) << c.path;  // on the frame where it was heard
  }
}

// The argmax model hands out a finished choice with no scores to add a boost to. With a vocabulary
// the recognizer must therefore decide by another step model if it has one, and without a
// vocabulary it must keep to its usual one.
TEST(StreamingNemotronMultilingualVocabularyTest, ABiasPassesOverTheArgmaxStepForOneWithLogits) {
  struct Case {
    std::string name;
    std::set<std::string> files;
    bool projection;
    std::string plainStep, biasedStep;  // the step model that decides, without and with a vocabulary
    // Stays "w3" for the row with decoder_joint_argmax alone: no other step model is there to take
    // the boost, and decoding goes on unbiased.
    std::string biasedText;
  };
  const std::vector<Case> cases{
      {"B2 and B1",
       {"encoder", "decoder_joint_argmax", "decoder_joint"},
       false,
       "decoder_joint_argmax",
       "decoder_joint",
       "w3 w4"},
      {"B2 and bare",
       {"encoder", "decoder_joint_argmax", "decoder", "joint"},
       false,
       "decoder_joint_argmax",
       "joint",
       "w3 w4"},
      {"B2 alone",
       {"encoder", "decoder_joint_argmax"},
       false,
       "decoder_joint_argmax",
       "decoder_joint_argmax",
       "w3"},
      {"B3 first",
       {"encoder", "decoder_joint_noencproj", "decoder", "joint"},
       true,
       "decoder_joint_noencproj",
       "decoder_joint_noencproj",
       "w3 w4"},
      {"the speculative drain",
       {"encoder", "decoder", "joint_noencproj_batched", "decoder_joint_argmax", "decoder_joint"},
       true,
       "decoder_joint_argmax",
       "decoder_joint",
       "w3 w4"},
  };
  for (const Case& c : cases) {
    MultilingualModels models(c.files);
    hesitateOverW4(models);
    models.withProjection = c.projection;
    for (const bool biased : {false, true}) {
      auto recognizer = models.recognizer();
      if (biased) {
        recognizer->setCustomVocabulary(terms({"w3 w4"}));
        // Read after the first call, which may itself load a step model for the bias; only the
        // repeated call has to do without loading.
        const int loads = models.files.loads;
        recognizer->setCustomVocabulary(terms({"w3 w4"}));  // what is loaded stays loaded
        EXPECT_EQ(models.files.loads, loads) << c.name;
      }
      // Both passes share one set of models and its counters, so only the difference over this run
      // counts, not the calls of the pass before or of the setup.
      const auto before = stepCalls(models);
      recognizer->process(std::vector<float>(2 * kChunk));
      EXPECT_EQ(recognizer->finish(), biased ? c.biasedText : "w3") << c.name << biased;
      const auto after = stepCalls(models);
      const std::string& decider = biased ? c.biasedStep : c.plainStep;
      for (const std::string& name : kStepModels) {
        if (name == decider) {
          EXPECT_GT(after.at(name), before.at(name)) << c.name << " " << biased;
        } else {
          // The other step models must not run at all; a path that asked two of them per frame
          // would give the right text and still fail here.
          EXPECT_EQ(after.at(name), before.at(name)) << c.name << " " << biased << " " << name;
        }
      }
    }
  }
}

TEST(StreamingNemotronMultilingualVocabularyTest, TracingWritesEveryChoiceTheBoostChangedToStandardError) {
  // The switch is read once per process: the run goes into a fresh one that sees it set.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // In this style the child process runs the test binary anew instead of continuing a fork, so
  // nothing read earlier in this process is inherited. It has to be set before EXPECT_EXIT starts
  // the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing_support::ScopedEnvironment environment;
  environment.set("RIVULET_BIAS_LOG", "1");
  // The exit code carries the check on the text, the pattern the check on the trace. The trace
  // shows the logits without the boost: 7.0 for w4, not 11.5.
  EXPECT_EXIT(
      {
        // exit() unwinds nothing: the models' folder is removed before it, in its own scope.
        bool heard = false;
        {
          MultilingualModels models({"encoder", "decoder_joint"});
          hesitateOverW4(models);
          auto recognizer = models.recognizer();
          recognizer->setCustomVocabulary(terms({"w3 w4"}));
          recognizer->process(std::vector<float>(2 * kChunk));
          heard = recognizer->finish() == "w3 w4";
        }
        std::exit(heard ? 0 : 1);
      },
      testing::ExitedWithCode(0), "bias-flip: '<blank>'\\(10\\.0\\) -> '\xE2\x96\x81w4'\\(7\\.0\\)\n");
  // The flag is global to the test program, so the style saved above is put back for the tests
  // that follow.
  GTEST_FLAG_SET(death_test_style, style);
}

// The boost for w4 depends on w3 standing just before it in the text. If reset() or finish() left
// that w3 behind, the next utterance would begin with a w4 nobody said.
TEST(StreamingNemotronMultilingualVocabularyTest, ResetAndFinishForgetTheTextATermContinues) {
  // The first chunk hears w3; the next, on its first frame, prefers silence to w4 by 10 to 7.
  struct Case {
    std::string between;
    std::string second;  // the text of the second chunk
  };
  const std::vector<Case> cases{{"nothing", "w4"}, {"reset", ""}, {"finish", ""}};
  for (const Case& c : cases) {
    MultilingualModels models({"encoder", "decoder", "joint"});
    hesitateOverW4(models);
    models.byCall = true;  // the second chunk stays the second one after a reset
    // Replaces the rival on key 1, the first chunk's second frame, with one on key 100, the second
    // chunk's first frame, so that w3 and w4 fall on either side of the step between.
    models.rivals = {{100, 4}};
    auto recognizer = models.recognizer();
    recognizer->setCustomVocabulary(terms({"w3 w4"}));
    recognizer->process(std::vector<float>(kChunk));
    EXPECT_EQ(recognizer->getPartialTranscript(), "w3") << c.between;
    if (c.between == "reset") recognizer->reset();
    if (c.between == "finish") {
      EXPECT_EQ(recognizer->finish(), "w3");
    }
    recognizer->process(std::vector<float>(kChunk));
    const std::string text = recognizer->finish();
    // Only the uninterrupted stream still holds the first chunk's w3; after a reset or a finish
    // the text is the second chunk's alone, here empty.
    EXPECT_EQ(text, c.between == "nothing" ? "w3 " + c.second : c.second) << c.between;
  }
}

TEST(StreamingNemotronMultilingualVocabularyTest, TheVocabularyOutlivesLoadsAndAnEmptyOneRemovesIt) {
  MultilingualModels models({"encoder", "decoder_joint"});
  hesitateOverW4(models);
  const auto run = [](StreamingNemotronMultilingualAsrManager& recognizer) {
    // finish() lets the stream run on, so without this reset a repeated run on the same models
    // would be past chunk 0 and the script would give no w3.
    recognizer.reset();
    recognizer.process(std::vector<float>(2 * kChunk));
    return recognizer.finish();
  };
  auto recognizer = models.unloaded();
  recognizer->setCustomVocabulary(terms({"w3 w4"}));  // before any model: kept for the load
  recognizer->loadModels(models.folder());
  EXPECT_EQ(run(*recognizer), "w3 w4");
  recognizer->cleanup();
  recognizer->loadModels(models.folder());
  EXPECT_EQ(run(*recognizer), "w3 w4");
  // An empty list takes the earlier terms away at once, with no new load: the same audio falls
  // back to "w3".
  recognizer->setCustomVocabulary({});
  EXPECT_EQ(run(*recognizer), "w3");
}

TEST(StreamingNemotronMultilingualVocabularyTest, EachVocabularyOutcomeIsLogged) {
  struct Case {
    std::string name;
    std::set<std::string> files;
    bool brokenDecoderJoint;  // a "decoder_joint" folder that cannot be loaded
    std::vector<CustomVocabularyTerm> vocabulary;
    std::vector<std::string> lines;  // the recognizer's lines that start "Custom vocabulary" or name it
  };
  // 10 and 8 lie above the ceiling of 6.0 and 2 below it, hence the "2 term(s)" in the expected
  // line.
  std::vector<CustomVocabularyTerm> heavy{CustomVocabularyTerm("Kubernetes", 10.0f),
                                          CustomVocabularyTerm("Quedra", 8.0f),
                                          CustomVocabularyTerm("Tallow", 2.0f)};
  const std::vector<Case> cases{
      {"weights above the ceiling",
       {"encoder", "decoder", "joint"},
       false,
       heavy,
       {"Custom vocabulary: 2 term(s) with weight > 6.0 use the 4.5 default instead (a weight that large is "
        "a CTC "
        "rescoring value, not a per-token logit bonus)"}},
      {"nothing usable",
       {"encoder", "decoder", "joint"},
       false,
       terms({"AI", "a b"}),
       {"Custom vocabulary: no usable terms after length/weight guards"}},
      {"B2 alone", {"encoder", "decoder_joint_argmax"}, false, terms({"w3 w4"}), {kBiasDisabled}},
      {"B2 with a broken B1",
       {"encoder", "decoder_joint_argmax"},
       true,
       terms({"w3 w4"}),
       {"Custom vocabulary: failed to load decoder_joint from <folder>: no model decoder_joint.mlmodelc",
        kBiasDisabled}},
      {"B2 with B1",
       {"encoder", "decoder_joint_argmax", "decoder_joint"},
       false,
       terms({"w3 w4"}),
       {"Loaded decoder_joint for custom vocabulary \xE2\x80\x94 the fused-argmax (B2) path exposes no "
        "logits, "
        "so biased decoding uses B1",
        "Custom vocabulary active: preferring the logits-producing step decoder over the fused-argmax "
        "(decoder_joint_argmax) asset so emissions can be biased"}},
      {"no terms", {"encoder", "decoder_joint_argmax", "decoder_joint"}, false, {}, {}},
  };
  for (const Case& c : cases) {
    MultilingualModels models(c.files);
    // The folder exists but holds no model, so the recognizer tries to load it and fails. It then
    // logs the failure first and the disabled bias second.
    if (c.brokenDecoderJoint) std::filesystem::create_directories(models.folder() / "decoder_joint.mlmodelc");
    auto recognizer = models.recognizer();
    // Capturing starts once the models are loaded, so the lines of loading stay out of the
    // comparison.
    testing_support::LogCapture log;
    recognizer->setCustomVocabulary(c.vocabulary);
    std::vector<std::string> lines;
    for (std::string message : log.messages("NemotronMultilingualStreaming")) {
      const std::string folder = models.folder().string();
      // The folder's path differs between runs, so it is swapped for a fixed word before the lines
      // are compared.
      if (const auto at = message.find(folder); at != std::string::npos)
        message.replace(at, folder.size(), "<folder>");
      lines.push_back(message);
    }
    // The whole list is compared, so an extra line or a changed order fails too; the row without
    // terms must log nothing, not even a load of decoder_joint.
    EXPECT_EQ(lines, c.lines) << c.name;
  }
  // Without models there is no tokenizer: the terms wait, silently.
  MultilingualModels models;
  auto unloaded = models.unloaded();
  testing_support::LogCapture log;
  unloaded->setCustomVocabulary(terms({"w3 w4"}));
  EXPECT_TRUE(log.messages("NemotronMultilingualStreaming").empty());
}

}  // namespace
}  // namespace rivulet
