#include <ATen/Parallel.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "platform/ml/Model.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "platform/ml/ModelCompiler.hpp"
#include "platform/ml/ModelError.hpp"
#include "platform/ml/TemporaryCompiledModel.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace platform {
namespace {

using testing_support::TemporaryDirectory;
using testing_support::TorchScriptModel;
using testing_support::writeTorchScriptModel;
using Type = MultiArrayDataType;

// Three inputs of three element types; one output per input type, plus `weights` from
// an attribute.
TorchScriptModel mixedModel() {
  MultiArray weights({3}, Type::float32);
  for (int i = 0; i < 3; ++i) weights.setValue(i, i + 1);
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    audio = inputs["audio"]
    return {"scaled": audio * 2.0,
            "halfSum": inputs["half"].sum().reshape([1]),
            "nextIds": inputs["ids"] + 1,
            "weighted": audio[0, :3] * self.weights}
)",
          .description = {.inputs = {{"audio", Type::float32, {1, -1}},
                                     {"half", Type::float16, {2}},
                                     {"ids", Type::int32, {1, 2}}},
                          .outputs = {{"scaled", Type::float32, {1, -1}},
                                      {"halfSum", Type::float16, {1}},
                                      {"nextIds", Type::int32, {1, 2}},
                                      {"weighted", Type::float32, {3}}},
                          .metadata = {{"version", "1"}}},
          .attributes = {{"weights", weights}}};
}

FeatureDictionary mixedInputs(std::int64_t samples) {
  MultiArray audio({1, samples}, Type::float32);
  for (std::int64_t i = 0; i < samples; ++i) audio.setValue(i, 0.25 * i);
  MultiArray half({2}, Type::float16);
  half.setValue(0, 1.5);
  half.setValue(1, -0.25);
  MultiArray ids({1, 2}, Type::int32);
  ids.setValue(0, 7);
  ids.setValue(1, 41);
  return {{"audio", audio}, {"half", half}, {"ids", ids}};
}

ModelError::Kind failureKind(const std::function<void()>& action) {
  try {
    action();
  } catch (const ModelError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no ModelError";
  return ModelError::Kind::compileFailed;
}

TEST(ModelTest, ATinyModelRoundTripsThroughTheFolderFormat) {
  TemporaryDirectory folder;
  const TorchScriptModel source = mixedModel();
  const auto path = writeTorchScriptModel(folder / "Mixed.mlmodelc", source);
  const auto model = Model::load(path, {.computeUnits = ComputeUnits::cpuAndNeuralEngine, .threadCount = 1});
  EXPECT_EQ(model->modelDescription(), source.description);
  EXPECT_EQ(model->configuration().computeUnits, ComputeUnits::cpuAndNeuralEngine);

  for (const std::int64_t samples : {4, 9}) {  // the flexible dimension takes any length
    const auto output = model->prediction(DictionaryFeatureProvider(mixedInputs(samples)));
    EXPECT_EQ(output.featureNames(), (std::set<std::string>{"halfSum", "nextIds", "scaled", "weighted"}));
    const MultiArray scaled = *output.featureValue("scaled");
    EXPECT_EQ(scaled.shape(), (std::vector<std::int64_t>{1, samples}));
    EXPECT_EQ(scaled.value(samples - 1), 0.5 * (samples - 1));
    const MultiArray halfSum = *output.featureValue("halfSum");
    EXPECT_EQ(halfSum.dataType(), Type::float16);
    EXPECT_EQ(halfSum.value(0), 1.25);
    const MultiArray nextIds = *output.featureValue("nextIds");
    EXPECT_EQ(nextIds.dataType(), Type::int32);
    EXPECT_EQ(nextIds.value(1), 42);
    EXPECT_EQ(output.featureValue("weighted")->value(2), 0.5 * 3);
    EXPECT_FALSE(output.featureValue("missing"));  // an output the model does not have is absent
  }
}

TEST(ModelTest, InputsAreCheckedConvertedAndReadThroughTheirStrides) {
  TemporaryDirectory folder;
  const auto model = Model::load(writeTorchScriptModel(folder / "Mixed.mlmodelc", mixedModel()));
  FeatureDictionary inputs = mixedInputs(4);

  // Inputs in another element type are converted; a padded input is read without its padding.
  inputs["ids"] = inputs["ids"].copy(Type::int64);
  inputs["half"] = inputs["half"].copy(Type::float32);
  float padded[2 * 16] = {};
  for (float& value : padded) value = 1000;
  for (int i = 0; i < 4; ++i) padded[i] = 0.25f * i;
  inputs["audio"] = MultiArray(padded, {1, 4}, Type::float32, {16, 1});
  const auto output = model->prediction(DictionaryFeatureProvider(inputs));
  EXPECT_EQ(output.featureValue("nextIds")->value(0), 8);
  EXPECT_EQ(output.featureValue("halfSum")->value(0), 1.25);
  EXPECT_EQ(output.featureValue("scaled")->value(3), 1.5);

  FeatureDictionary missing = mixedInputs(4);
  missing.erase("half");
  EXPECT_EQ(failureKind([&] { model->prediction(DictionaryFeatureProvider(missing)); }),
            ModelError::Kind::missingInput);
  FeatureDictionary misshapen = mixedInputs(4);
  misshapen["ids"] = MultiArray({2, 2}, Type::int32);
  EXPECT_EQ(failureKind([&] { model->prediction(DictionaryFeatureProvider(misshapen)); }),
            ModelError::Kind::invalidInput);
}

TEST(ModelTest, AnOutputThatIsAnInputKeepsTheInputsMemory) {
  TemporaryDirectory folder;
  const auto model = Model::load(writeTorchScriptModel(
      folder / "PassThrough.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"same": inputs["x"], "part": inputs["x"][:, 1:]}
)",
       .description = {.inputs = {{"x", Type::float32, {1, 4}}},
                       .outputs = {{"same", Type::float32, {1, 4}}, {"part", Type::float32, {1, 3}}}}}));
  bool released = false;
  auto* values = new float[4]{1, 2, 3, 4};
  std::optional<DictionaryFeatureProvider> output;
  {
    FeatureDictionary inputs{{"x", MultiArray(values, {1, 4}, Type::float32, {4, 1}, [&](void* data) {
                                released = true;
                                delete[] static_cast<float*>(data);
                              })}};
    output = model->prediction(DictionaryFeatureProvider(inputs));
  }
  EXPECT_FALSE(released);
  EXPECT_EQ(output->featureValue("same")->value(3), 4.0);
  EXPECT_EQ(output->featureValue("part")->value(0), 2.0);
  output.reset();
  EXPECT_TRUE(released);
}

TEST(ModelTest, Int8FeaturesReachTheModelAndComeBackAsInt8) {
  TemporaryDirectory folder;
  const TorchScriptModel bytes{
      .source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"negated": -inputs["mask"]}
)",
      .description = {.inputs = {{"mask", Type::int8, {3}}}, .outputs = {{"negated", Type::int8, {3}}}}};
  const auto model = Model::load(writeTorchScriptModel(folder / "Bytes.mlmodelc", bytes));
  MultiArray mask({3}, Type::int32);  // converted to the described int8
  mask.setValue(0, 1);
  mask.setValue(1, -7);
  mask.setValue(2, 127);
  const auto output = model->prediction(DictionaryFeatureProvider({{"mask", mask}}));
  const MultiArray negated = *output.featureValue("negated");
  ASSERT_EQ(negated.dataType(), Type::int8);
  EXPECT_EQ(negated.data<std::int8_t>()[0], -1);
  EXPECT_EQ(negated.data<std::int8_t>()[1], 7);
  EXPECT_EQ(negated.data<std::int8_t>()[2], -127);
}

TEST(ModelTest, ReportsOutputsTheModelDidNotProduceAndErrorsInside) {
  TemporaryDirectory folder;
  const auto path = writeTorchScriptModel(
      folder / "Partial.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["x"]
    if bool(x.sum() < 0):
        x = x.reshape([3])  # fails inside the model
    return {"y": x}
)",
       .description = {.inputs = {{"x", Type::float32, {2}}},
                       .outputs = {{"y", Type::float32, {2}}, {"z", Type::float32, {2}}}}});
  const auto model = Model::load(path);
  MultiArray x({2}, Type::float32);
  try {
    model->prediction(DictionaryFeatureProvider({{"x", x}}));
    FAIL() << "a described output was missing";
  } catch (const ModelError& error) {
    EXPECT_EQ(error.kind(), ModelError::Kind::predictionFailed);
    EXPECT_NE(std::string(error.what()).find("did not produce its output z"), std::string::npos);
  }
  x.setValue(0, -1);
  EXPECT_EQ(failureKind([&] {
              model->prediction(DictionaryFeatureProvider({{"x", x}}));
            }),
            ModelError::Kind::predictionFailed);
}

TEST(ModelTest, AModelsErrorReachesOursWithoutTheLibrarysRequestForReports) {
  TemporaryDirectory folder;
  const auto path = writeTorchScriptModel(
      folder / "Raising.mlmodelc",
      {.source = R"py(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    assert bool(inputs["x"].sum() >= 0), "negative input.  (Could this error message be improved?  If so, please report an enhancement request to PyTorch.)"
    return {"y": inputs["x"]}
)py",
       .description = {.inputs = {{"x", Type::float32, {2}}}, .outputs = {{"y", Type::float32, {2}}}}});
  MultiArray x({2}, Type::float32);
  x.setValue(0, -1);
  try {
    Model::load(path)->prediction(DictionaryFeatureProvider({{"x", x}}));
    FAIL() << "the model did not raise";
  } catch (const ModelError& error) {
    const std::string message = error.what();
    EXPECT_EQ(error.kind(), ModelError::Kind::predictionFailed);
    EXPECT_NE(message.find("negative input."), std::string::npos) << message;
    EXPECT_EQ(message.find("Could this error message be improved"), std::string::npos) << message;
    EXPECT_NE(message.back(), '\n') << message;
  }
}

TEST(ModelTest, AStatefulModelKeepsItsStateAcrossCalls) {
  TemporaryDirectory folder;
  const auto path = writeTorchScriptModel(
      folder / "Counter.mlmodelc",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor], state: Dict[str, Tensor]) -> Dict[str, Tensor]:
    state["total"].add_(inputs["x"])
    state["calls"] = state["calls"] + 1
    return {"total": state["total"].clone()}
)",
       .description = {.inputs = {{"x", Type::float32, {2}}},
                       .outputs = {{"total", Type::float32, {2}}},
                       .states = {{"total", Type::float32, {2}}, {"calls", Type::int64, {1}}}}});
  const auto model = Model::load(path);
  auto first = model->makeState();
  auto second = model->makeState();
  MultiArray x({2}, Type::float32);
  x.setValue(0, 1);
  x.setValue(1, 10);
  const DictionaryFeatureProvider input({{"x", x}});
  model->prediction(input, *first);
  const auto output = model->prediction(input, *first);
  EXPECT_EQ(output.featureValue("total")->value(1), 20);
  EXPECT_EQ(first->multiArray("calls").value(0), 2);  // entries replaced by the model are seen too
  EXPECT_EQ(model->prediction(input, *second).featureValue("total")->value(1), 10);

  // Writes into a state buffer reach the next prediction.
  first->multiArray("total").fill(0);
  EXPECT_EQ(model->prediction(input, *first).featureValue("total")->value(0), 1);

  EXPECT_EQ(failureKind([&] { model->prediction(input); }), ModelError::Kind::invalidInput);
  EXPECT_EQ(failureKind([&] { first->multiArray("unknown"); }), ModelError::Kind::invalidInput);
  testing_support::FakeModel fake({}, [](const FeatureProvider&, auto*) { return FeatureDictionary{}; });
  EXPECT_EQ(failureKind([&] { model->prediction(input, *fake.makeState()); }),
            ModelError::Kind::invalidInput);
}

TEST(ModelTest, RunsANamedFunction) {
  TemporaryDirectory folder;
  const auto path = writeTorchScriptModel(folder / "Multi.mlmodelc",
                                          {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"y": inputs["x"] + 1.0}

def decode_step(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"token": inputs["x"].argmax().reshape([1]), "extra": inputs["bias"]}
)",
                                           .description = {.inputs = {{"x", Type::float32, {3}}},
                                                           .outputs = {{"y", Type::float32, {3}}},
                                                           .functions = {"decode_step"}}});
  const auto model = Model::load(path, {.functionName = "decode_step"});
  MultiArray x({3}, Type::float32);
  x.setValue(1, 5);
  const auto output =
      model->prediction(DictionaryFeatureProvider({{"x", x}, {"bias", MultiArray({1}, Type::int32)}}));
  EXPECT_EQ(output.featureValue("token")->dataType(), Type::int64);
  EXPECT_EQ(output.featureValue("token")->value(0), 1);
  EXPECT_TRUE(output.featureValue("extra"));

  EXPECT_EQ(failureKind([&] { Model::load(path, {.functionName = "encode"}); }),
            ModelError::Kind::functionNotFound);
}

TEST(ModelTest, LoadingReportsWhatIsWrongWithTheFolder) {
  TemporaryDirectory folder;
  const auto good = writeTorchScriptModel(folder / "Good.mlmodelc", mixedModel());
  EXPECT_EQ(failureKind([&] { Model::load(folder / "Missing.mlmodelc"); }), ModelError::Kind::modelNotFound);

  std::filesystem::copy(good, folder / "BadArchive.mlmodelc");
  testing_support::writeFile(folder / "BadArchive.mlmodelc" / "model.pt", "not an archive");
  EXPECT_EQ(failureKind([&] { Model::load(folder / "BadArchive.mlmodelc"); }), ModelError::Kind::loadFailed);

  std::filesystem::copy(good, folder / "BadJson.mlmodelc");
  testing_support::writeFile(folder / "BadJson.mlmodelc" / "model.json", "{");
  EXPECT_EQ(failureKind([&] { Model::load(folder / "BadJson.mlmodelc"); }),
            ModelError::Kind::invalidDescription);

  std::filesystem::copy(good, folder / "Undeclared.mlmodelc");
  auto description = mixedModel().description;
  description.functions = {"decode_step"};
  testing_support::writeFile(folder / "Undeclared.mlmodelc" / "model.json", description.toJson());
  EXPECT_EQ(failureKind([&] { Model::load(folder / "Undeclared.mlmodelc"); }),
            ModelError::Kind::functionNotFound);
}

struct TamperedFolder {
  const char* name;
  const char* file;                                             // model.json or model.pt
  std::function<void(const std::filesystem::path& file)> make;  // writes `file` anew
  ModelError::Kind kind;
  const char* refusal;  // in the one-line message
};

// A folder tampered with after it was written: its model.json or model.pt replaced by a link
// to a device or to a file outside the folder, a pipe, a folder, or cut short. Each load ends
// in a ModelError of its kind, without reading without end or waiting for a writer that never
// comes; the untouched folder still loads.
TEST(ModelTest, ATamperedFolderIsRefusedWithItsKindAndTheUntouchedOneLoads) {
  TemporaryDirectory folder;
  const auto good = writeTorchScriptModel(folder / "Good.mlmodelc", mixedModel());
  // Outside every model folder: a description far larger than any model's, holding no data.
  const std::filesystem::path huge = folder / "huge.json";
  testing_support::writeFile(huge, "{");
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 34);
  const auto linkTo = [](const std::filesystem::path& target) {
    return [target](const std::filesystem::path& file) { std::filesystem::create_symlink(target, file); };
  };
  const auto pipe = [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); };
  const auto subfolder = [](const std::filesystem::path& file) { std::filesystem::create_directory(file); };
  const auto cutShort = [&](const char* name) {
    return [&good, name](const std::filesystem::path& file) {
      std::filesystem::copy_file(good / name, file);
      std::filesystem::resize_file(file, std::filesystem::file_size(good / name) / 2);
    };
  };

  const TamperedFolder cases[] = {
      {"DescriptionLinkedToAnEndlessDevice", "model.json", linkTo("/dev/zero"),
       ModelError::Kind::invalidDescription, "Invalid argument"},
      {"DescriptionLinkedToAHugeFileOutside", "model.json", linkTo(huge),
       ModelError::Kind::invalidDescription, "File too large"},
      {"DescriptionAPipe", "model.json", pipe, ModelError::Kind::invalidDescription, "Invalid argument"},
      {"DescriptionAFolder", "model.json", subfolder, ModelError::Kind::invalidDescription, "Is a directory"},
      {"DescriptionCutShort", "model.json", cutShort("model.json"), ModelError::Kind::invalidDescription,
       "Invalid model description"},
      {"ArchiveLinkedToAnEndlessDevice", "model.pt", linkTo("/dev/zero"), ModelError::Kind::modelNotFound,
       "No compiled model"},
      {"ArchiveAPipe", "model.pt", pipe, ModelError::Kind::modelNotFound, "No compiled model"},
      {"ArchiveAFolder", "model.pt", subfolder, ModelError::Kind::modelNotFound, "No compiled model"},
      {"ArchiveCutShort", "model.pt", cutShort("model.pt"), ModelError::Kind::loadFailed, "not a zip file"},
  };
  for (const auto& tampered : cases) {
    SCOPED_TRACE(tampered.name);
    const auto model = folder / (std::string(tampered.name) + ".mlmodelc");
    std::filesystem::copy(good, model);
    std::filesystem::remove(model / tampered.file);
    tampered.make(model / tampered.file);
    try {
      Model::load(model);
      ADD_FAILURE() << "loaded";
    } catch (const ModelError& error) {
      const std::string message = error.what();
      EXPECT_EQ(error.kind(), tampered.kind) << message;
      EXPECT_NE(message.find(tampered.refusal), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
  EXPECT_NO_THROW(Model::load(good));
}

TEST(ModelTest, CompilesAPackageIntoAModelFolder) {
  TemporaryDirectory folder;
  const auto package = writeTorchScriptModel(folder / "Mixed.mlpackage", mixedModel());
  const auto compiled = compileModel(package, folder / "out" / "Mixed.mlmodelc");
  EXPECT_EQ(Model::load(compiled)->modelDescription(), mixedModel().description);
  // Compiling again replaces the folder.
  EXPECT_EQ(compileModel(package, compiled), compiled);

  const auto temporary = compileModel(package);
  EXPECT_EQ(temporary.filename(), "Mixed.mlmodelc");
  EXPECT_TRUE(std::filesystem::exists(temporary / "model.pt"));
  std::filesystem::remove_all(temporary.parent_path());

  testing_support::writeFile(package / "model.json", "{}");
  EXPECT_EQ(failureKind([&] { compileModel(package, compiled); }), ModelError::Kind::compileFailed);
  EXPECT_NO_THROW(Model::load(compiled));  // the earlier compiled model is untouched
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "out"), {}), 1);
}

// A package compiled for one load leaves nothing in the temporary directory: not after the
// load, not when compiling fails, and not when the compiled copy cannot be written.
TEST(ModelTest, ATemporaryCompiledModelLeavesNothingBehind) {
  TemporaryDirectory folder;
  const auto temporaries = folder / "tmp";
  std::filesystem::create_directories(temporaries);
  testing_support::ScopedEnvironment environment;
  environment.set("TMPDIR", temporaries.string());
  const auto isEmpty = [&] { return std::filesystem::is_empty(temporaries); };

  const auto package = writeTorchScriptModel(folder / "Mixed.mlpackage", mixedModel());
  {
    const TemporaryCompiledModel compiled(package);
    EXPECT_EQ(compiled.path().filename(), "Mixed.mlmodelc");
    EXPECT_EQ(Model::load(compiled.path())->modelDescription(), mixedModel().description);
  }
  EXPECT_TRUE(isEmpty());

  {
    // Writes of more than a byte fail (a full disk, as the process sees it).
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    const rlimit oneByte{1, previous.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &oneByte);
    const auto kind = failureKind([&] { TemporaryCompiledModel{package}; });
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(kind, ModelError::Kind::compileFailed);
  }
  EXPECT_TRUE(isEmpty());

  testing_support::writeFile(package / "model.json", "{}");
  EXPECT_EQ(failureKind([&] { TemporaryCompiledModel{package}; }), ModelError::Kind::compileFailed);
  EXPECT_TRUE(isEmpty());
}

// Predictions at once on two threads of models loaded with different thread counts: the
// matrix library keeps one thread count for the whole process and, when a call asks for
// another, resizes the per-thread buffers a call on the other thread may still be using.
TEST(ModelTest, ModelsOfDifferentThreadCountsPredictAtOnceWithoutDisturbingEachOther) {
  TemporaryDirectory folder;
  const TorchScriptModel product{.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["x"]
    return {"y": torch.mm(x, x.t())}
)",
                                 .description = {.inputs = {{"x", Type::float32, {-1, -1}}},
                                                 .outputs = {{"y", Type::float32, {-1, -1}}}}};
  const auto path = writeTorchScriptModel(folder / "Product.mlmodelc", product);
  // Small whole numbers: every product is exact, whatever the order of the sums.
  MultiArray x({384, 384}, Type::float32);
  for (std::int64_t i = 0; i < x.count(); ++i) x.setValue(i, static_cast<double>(i % 7) - 3.0);
  const FeatureDictionary inputs{{"x", x}};
  const auto four = Model::load(path, {.threadCount = 4});
  const auto two = Model::load(path, {.threadCount = 2});
  const MultiArray expected = *four->prediction(DictionaryFeatureProvider(inputs)).featureValue("y");

  std::atomic<int> wrong = 0;
  const auto run = [&](Model& model) {
    for (int round = 0; round < 150; ++round) {
      const MultiArray y = *model.prediction(DictionaryFeatureProvider(inputs)).featureValue("y");
      if (std::memcmp(y.data<float>(), expected.data<float>(), sizeof(float) * expected.count()) != 0)
        ++wrong;
    }
  };
  std::thread first(run, std::ref(*four));
  std::thread second(run, std::ref(*two));
  first.join();
  second.join();
  EXPECT_EQ(wrong, 0);
}

const TorchScriptModel kDoubling = testing_support::doublingModel();

// Loads the doubling model with `threadCount` and returns a call that checks its result and
// gives the operator thread count it ran with (left set on the calling thread).
std::function<int()> doublingCalls(const TemporaryDirectory& folder, int threadCount) {
  const auto model = Model::load(writeTorchScriptModel(folder / "Doubling.mlmodelc", kDoubling),
                                 {.threadCount = threadCount});
  return [model] {
    MultiArray x({1, 8}, Type::float32);
    x.fill(1.0);
    EXPECT_EQ(
        model->prediction(DictionaryFeatureProvider(FeatureDictionary{{"x", x}})).featureValue("y")->value(7),
        2.0);
    return at::get_num_threads();
  };
}

// A caller running several calls at once gives each fewer threads: its calls run on no
// more than its limit, the tightest of nested limits holds, and the limit ends with its scope.
// A call leaves the operator thread count it ran with set on its calling thread.
TEST(ModelTest, ACallersThreadLimitBoundsTheOperatorThreadsOfItsCalls) {
  TemporaryDirectory folder;
  const auto threadsOfACall = doublingCalls(folder, 4);

  EXPECT_EQ(ModelCallThreadLimit::current(), 0);
  {
    const ModelCallThreadLimit two(2);
    const int underTwo = threadsOfACall();
    EXPECT_GE(underTwo, 1);
    EXPECT_LE(underTwo, 2);
    {
      const ModelCallThreadLimit one(1);
      const ModelCallThreadLimit three(3);  // looser than the one around it: no effect
      EXPECT_EQ(ModelCallThreadLimit::current(), 1);
      EXPECT_EQ(threadsOfACall(), 1);
    }
    EXPECT_EQ(ModelCallThreadLimit::current(), 2);
    const ModelCallThreadLimit none(0);
    EXPECT_EQ(ModelCallThreadLimit::current(), 2);
  }
  EXPECT_EQ(ModelCallThreadLimit::current(), 0);
  EXPECT_GE(freeCores(), 1);
}

// A call a user waits for alone may take more threads than its model's count: the largest
// of nested raises holds, a caller's limit still bounds it, and the raise ends with its scope.
TEST(ModelTest, ACallersThreadRaiseLiftsItsCallsPastTheModelsCountWithinItsLimit) {
  TemporaryDirectory folder;
  const auto threadsOfACall = doublingCalls(folder, 1);

  EXPECT_EQ(ModelCallThreadRaise::current(), 0);
  {
    const ModelCallThreadRaise three(3);
    const int raised = threadsOfACall();
    EXPECT_GE(raised, 1);
    EXPECT_LE(raised, 3);
    {
      const ModelCallThreadRaise two(2);  // smaller than the one around it: no effect
      EXPECT_EQ(ModelCallThreadRaise::current(), 3);
      const ModelCallThreadLimit one(1);
      EXPECT_EQ(threadsOfACall(), 1);
    }
    EXPECT_EQ(ModelCallThreadRaise::current(), 3);
  }
  EXPECT_EQ(ModelCallThreadRaise::current(), 0);
  EXPECT_EQ(threadsOfACall(), 1);
}

// A small conformer-style encoder: feed-forward with silu, attention with softmax,
// a gated depthwise convolution, layer norms. Sizes that are no multiple of a vector, large
// enough for the operators to spread over threads.
TorchScriptModel tinyEncoder() {
  constexpr std::int64_t kWidth = 176;
  constexpr std::int64_t kHidden = 389;
  std::mt19937 random(17);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  const auto weights = [&](std::vector<std::int64_t> shape, double gain) {
    MultiArray array(std::move(shape), Type::float32);
    for (std::int64_t i = 0; i < array.count(); ++i) array.setValue(i, gain * normal(random));
    return array;
  };
  const double inputGain = 1.0 / std::sqrt(static_cast<double>(kWidth));
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    x = inputs["x"]
    for layer in range(2):
        h = torch.layer_norm(x, [176], self.norm, self.shift, 1e-5)
        x = x + 0.5 * torch.linear(torch.silu(torch.linear(h, self.up, self.upBias)), self.down, self.downBias)
        h = torch.layer_norm(x, [176], self.norm, self.shift, 1e-5)
        q = torch.linear(h, self.query, None).reshape(1, -1, 4, 44).transpose(1, 2)
        k = torch.linear(h, self.key, None).reshape(1, -1, 4, 44).transpose(1, 2)
        scores = torch.softmax(torch.matmul(q, k.transpose(-2, -1)) * 0.15, -1)
        x = x + torch.matmul(scores, q).transpose(1, 2).reshape(1, -1, 176)
        h = torch.glu(torch.linear(x, self.gate, self.gateBias), -1)
        h = torch.conv1d(h.transpose(1, 2), self.depthwise, self.depthwiseBias, [1], [4], [1], 176)
        x = x + torch.tanh(torch.sigmoid(h) * h).transpose(1, 2)
    return {"y": x}
)",
          .description = {.inputs = {{"x", Type::float32, {1, -1, kWidth}}},
                          .outputs = {{"y", Type::float32, {1, -1, kWidth}}}},
          .attributes = {{"norm", weights({kWidth}, 0.1)},
                         {"shift", weights({kWidth}, 0.1)},
                         {"up", weights({kHidden, kWidth}, inputGain)},
                         {"upBias", weights({kHidden}, 0.1)},
                         {"down", weights({kWidth, kHidden}, 1.0 / std::sqrt(static_cast<double>(kHidden)))},
                         {"downBias", weights({kWidth}, 0.1)},
                         {"query", weights({kWidth, kWidth}, inputGain)},
                         {"key", weights({kWidth, kWidth}, inputGain)},
                         {"gate", weights({2 * kWidth, kWidth}, inputGain)},
                         {"gateBias", weights({2 * kWidth}, 0.1)},
                         {"depthwise", weights({kWidth, 1, 9}, 0.3)},
                         {"depthwiseBias", weights({kWidth}, 0.1)}}};
}

// The same input gives the same bits on one thread and on four: a transcript must not
// depend on how many threads the machine's load left a call. (Under load the four-thread
// model's calls get fewer; the bits must match all the same.)
TEST(ModelTest, AnEncodersOutputIsTheSameBitsOnOneThreadAndOnFour) {
  TemporaryDirectory folder;
  const auto path = writeTorchScriptModel(folder / "Encoder.mlmodelc", tinyEncoder());
  const auto one = Model::load(path, {.threadCount = 1});
  const auto four = Model::load(path, {.threadCount = 4});
  std::mt19937 random(3);
  std::normal_distribution<float> normal(0.0f, 1.0f);
  for (const std::int64_t frames : {97, 188, 61}) {
    MultiArray x({1, frames, 176}, Type::float32);
    for (std::int64_t i = 0; i < x.count(); ++i) x.setValue(i, normal(random));
    const FeatureDictionary inputs{{"x", x}};
    const MultiArray alone = *one->prediction(DictionaryFeatureProvider(inputs)).featureValue("y");
    const MultiArray spread = *four->prediction(DictionaryFeatureProvider(inputs)).featureValue("y");
    ASSERT_EQ(alone.shape(), spread.shape());
    EXPECT_EQ(std::memcmp(alone.data<float>(), spread.data<float>(), sizeof(float) * alone.count()), 0)
        << frames << " frames";
  }
}

// Buffers above the C library's mapping threshold (an encoder's first convolution output
// is 49 MB) are mapped afresh and unmapped on every call unless a loaded model keeps them in
// the heap, where the next call finds them without page faults.
TEST(ModelTest, ALoadedModelsLargeBuffersComeFromTheHeapNotFreshMappings) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
#endif
  TemporaryDirectory folder;
  const auto model =
      Model::load(writeTorchScriptModel(folder / "Doubling.mlmodelc", kDoubling), {.threadCount = 1});
  constexpr std::int64_t kCount = 16 << 20;  // 64 MB of floats, in and out
  const std::size_t mappedBefore = ::mallinfo2().hblkhd;
  MultiArray x({1, kCount}, Type::float32);
  x.setValue(kCount - 1, 1.5);
  const MultiArray y =
      *model->prediction(DictionaryFeatureProvider(FeatureDictionary{{"x", x}})).featureValue("y");
  EXPECT_EQ(y.value(kCount - 1), 3.0);
  EXPECT_LT(static_cast<long long>(::mallinfo2().hblkhd) - static_cast<long long>(mappedBefore), 32LL << 20);
}

// A call's large buffers, once freed, are the next call's, whichever thread makes it: the
// long-audio driver's workers are threads of their own, each with its own heap in the C
// library, where memory freed by one thread was mapped afresh by the next.
TEST(ModelTest, AFreedLargeOutputIsTheNextCallsBufferOnAnotherThread) {
  TemporaryDirectory folder;
  const auto model =
      Model::load(writeTorchScriptModel(folder / "Doubling.mlmodelc", kDoubling), {.threadCount = 1});
  constexpr std::int64_t kCount = 4 << 20;  // 16 MB of floats
  MultiArray x({1, kCount}, Type::float32);
  x.setValue(kCount - 1, 1.5);
  const auto outputOnItsOwnThread = [&] {
    std::optional<MultiArray> y;
    std::thread([&] {
      y = *model->prediction(DictionaryFeatureProvider(FeatureDictionary{{"x", x}})).featureValue("y");
    }).join();
    EXPECT_EQ(y->value(kCount - 1), 3.0);
    return y->dataPointer();
  };
  const void* first = outputOnItsOwnThread();  // freed as the array goes
  EXPECT_EQ(outputOnItsOwnThread(), first);
}

TEST(FakeModelTest, AnswersFromItsFunctionAndKeepsState) {
  ModelDescription description{.states = {{"count", Type::int32, {1}}}};
  testing_support::FakeModel model(description,
                                   [](const FeatureProvider& input, testing_support::FakeModelState* state) {
                                     MultiArray count = state->multiArray("count");
                                     count.setValue(0, count.value(0) + input.featureValue("step")->value(0));
                                     return FeatureDictionary{{"count", count.copy()}};
                                   });
  auto state = model.makeState();
  MultiArray step({1}, Type::int32);
  step.setValue(0, 3);
  model.prediction(DictionaryFeatureProvider({{"step", step}}), *state);
  const auto output = model.prediction(DictionaryFeatureProvider({{"step", step}}), *state);
  EXPECT_EQ(output.featureValue("count")->value(0), 6);
  EXPECT_EQ(model.predictionCount(), 2);
}

}  // namespace
}  // namespace platform
