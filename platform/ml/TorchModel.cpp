// The Model implementation over TorchScript: the only place libtorch is included.
#include <malloc.h>
#include <torch/csrc/jit/passes/frozen_conv_add_relu_fusion.h>
#include <torch/csrc/jit/passes/frozen_ops_to_mkldnn.h>
#include <torch/csrc/jit/runtime/graph_executor.h>
#include <torch/script.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/contract/ConverterContract.hpp"
#include "platform/core/ProcessorCores.hpp"
#include "platform/ml/KernelPath.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "platform/ml/ModelError.hpp"
#include "platform/ml/ModelLoadTimes.hpp"
#include "platform/ml/detail/ArchiveRecordsCheck.hpp"
#include "platform/ml/detail/Bfloat16Convolutions.hpp"
#include "platform/ml/detail/ChannelMajorConv1d.hpp"
#include "platform/ml/detail/FewRowsMatmul.hpp"
#include "platform/ml/detail/FixedSplitElementwise.hpp"
#include "platform/ml/detail/FloatLinearKernels.hpp"
#include "platform/ml/detail/FloatLstmKernels.hpp"
#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "platform/ml/detail/HalfConversions.hpp"
#include "platform/ml/detail/HalfLinearKernels.hpp"
#include "platform/ml/detail/HeadContext.hpp"
#include "platform/ml/detail/Int8LinearKernels.hpp"
#include "platform/ml/detail/Int8WeightLoading.hpp"
#include "platform/ml/detail/LargeBufferReuse.hpp"
#include "platform/ml/detail/LayerNormKernels.hpp"
#include "platform/ml/detail/LibraryErrorText.hpp"
#include "platform/ml/detail/OperatorTeam.hpp"
#include "platform/ml/detail/PooledFilterBank.hpp"
#include "platform/ml/detail/RelativePositionScores.hpp"
#include "platform/ml/detail/RelativeShiftAdd.hpp"
#include "platform/ml/detail/ScopedThreadCount.hpp"
#include "platform/ml/detail/SoftmaxKernels.hpp"
#include "platform/ml/detail/StepAttention.hpp"
#include "platform/ml/detail/StridedConvStem.hpp"
#include "platform/ml/detail/TensorMemory.hpp"
#include "platform/ml/detail/ThreadCountGate.hpp"
#include "platform/ml/detail/TimeMajorDepthwiseConv.hpp"

namespace platform {
namespace {

constexpr const char* kMainFunction = "forward";

// The one way a tensor library error's text reaches ours (the interpreter rethrows a model's
// own errors as plain runtime errors).
std::string libraryMessage(const std::exception& error) {
  const auto* library = dynamic_cast<const c10::Error*>(&error);
  return detail::libraryErrorText(library ? library->what_without_backtrace() : error.what());
}

at::ScalarType scalarType(MultiArrayDataType type) {
  switch (type) {
    case MultiArrayDataType::float16:
      return at::kHalf;
    case MultiArrayDataType::float32:
      return at::kFloat;
    case MultiArrayDataType::float64:
      return at::kDouble;
    case MultiArrayDataType::int32:
      return at::kInt;
    case MultiArrayDataType::int64:
      return at::kLong;
    case MultiArrayDataType::int8:
      return at::kChar;
  }
  return at::kFloat;
}

std::optional<MultiArrayDataType> dataTypeOf(at::ScalarType type) {
  switch (type) {
    case at::kHalf:
      return MultiArrayDataType::float16;
    case at::kFloat:
      return MultiArrayDataType::float32;
    case at::kDouble:
      return MultiArrayDataType::float64;
    case at::kInt:
      return MultiArrayDataType::int32;
    case at::kLong:
      return MultiArrayDataType::int64;
    case at::kChar:
      return MultiArrayDataType::int8;
    default:
      return std::nullopt;
  }
}

// A tensor over the array's memory, with its strides: no copy. The tensor holds the array's
// storage, so an output that is an input (or a view of one) stays valid after the caller
// drops its inputs.
at::Tensor tensorOver(const MultiArray& array) {
  return torch::from_blob(
      array.dataPointer(), array.shape(), array.strides(),
      [keep = array](void*) mutable { keep = MultiArray(); },
      at::TensorOptions().dtype(scalarType(array.dataType())));
}

// An array over the tensor's memory (made dense first when it is not), keeping the tensor
// alive for as long as the array is. Element types without an array type become float32.
MultiArray arrayOver(at::Tensor tensor) {
  if (!dataTypeOf(tensor.scalar_type())) tensor = tensor.to(at::kFloat);
  tensor = tensor.contiguous();
  std::vector<std::int64_t> shape(tensor.sizes().begin(), tensor.sizes().end());
  std::vector<std::int64_t> strides(tensor.strides().begin(), tensor.strides().end());
  void* data = tensor.data_ptr();
  const MultiArrayDataType type = *dataTypeOf(tensor.scalar_type());
  return MultiArray(data, std::move(shape), type, std::move(strides),
                    [keep = std::move(tensor)](void*) mutable { keep = at::Tensor(); });
}

class TorchModelState final : public ModelState {
 public:
  explicit TorchModelState(const std::vector<FeatureDescription>& states) {
    c10::InferenceMode inference;
    for (const auto& state : states) {
      dictionary_.insert(state.name,
                         at::zeros(state.shape, at::TensorOptions().dtype(scalarType(state.type))));
    }
  }

  std::vector<std::string> stateNames() const override {
    std::vector<std::string> names;
    for (const auto& entry : dictionary_) names.push_back(entry.key());
    return names;
  }

  MultiArray multiArray(const std::string& name) const override {
    const auto found = dictionary_.find(name);
    if (found == dictionary_.end()) {
      throw ModelError(ModelError::Kind::invalidInput, "The model has no state named \"" + name + "\"");
    }
    return arrayOver(found->value());
  }

  c10::Dict<std::string, at::Tensor>& dictionary() { return dictionary_; }

 private:
  c10::Dict<std::string, at::Tensor> dictionary_;
};

class TorchModel final : public Model {
 public:
  TorchModel(std::filesystem::path path, torch::jit::Module module, ModelDescription description,
             ModelConfiguration configuration)
      : path_(std::move(path)),
        module_(std::move(module)),
        description_(std::move(description)),
        configuration_(std::move(configuration)),
        function_(configuration_.functionName.value_or(kMainFunction)),
        threadCount_(threadCountOf(configuration_)) {
    // A model that changes itself on calls (a memo of earlier inputs) says so in its
    // metadata; its module's attributes are not safe to change from two threads at once.
    const auto keepsState = description_.metadata.find(std::string(contract::compiledModel::keepsStateKey));
    serialized_ = keepsState != description_.metadata.end() &&
                  keepsState->second == contract::compiledModel::keepsStateValue;
  }

  const ModelDescription& modelDescription() const override { return description_; }
  const ModelConfiguration& configuration() const override { return configuration_; }

  DictionaryFeatureProvider prediction(const FeatureProvider& input) override {
    if (!description_.states.empty()) {
      throw ModelError(ModelError::Kind::invalidInput,
                       "The model " + name() + " needs a state for its prediction");
    }
    return run(input, nullptr);
  }

  DictionaryFeatureProvider prediction(const FeatureProvider& input, ModelState& state) override {
    auto* torchState = dynamic_cast<TorchModelState*>(&state);
    if (description_.states.empty() || !torchState) {
      throw ModelError(ModelError::Kind::invalidInput, "The state does not belong to the model " + name());
    }
    return run(input, torchState);
  }

  std::unique_ptr<ModelState> makeState() override {
    if (description_.states.empty()) {
      throw ModelError(ModelError::Kind::invalidInput, "The model " + name() + " has no state");
    }
    return std::make_unique<TorchModelState>(description_.states);
  }

 private:
  std::string name() const { return path_.filename().string(); }
  bool isMainFunction() const { return function_ == kMainFunction; }

  c10::Dict<std::string, at::Tensor> inputTensors(const FeatureProvider& input,
                                                  std::vector<MultiArray>& converted) const {
    c10::Dict<std::string, at::Tensor> tensors;
    if (!isMainFunction()) {
      for (const auto& featureName : input.featureNames()) {
        tensors.insert(featureName, tensorOver(*input.featureValue(featureName)));
      }
      return tensors;
    }
    for (const auto& feature : description_.inputs) {
      std::optional<MultiArray> value = input.featureValue(feature.name);
      if (!value) {
        throw ModelError(ModelError::Kind::missingInput,
                         "Feature " + feature.name + " is required but not specified (model " + name() + ")");
      }
      if (!feature.accepts(value->shape())) {
        throw ModelError(ModelError::Kind::invalidInput,
                         "Feature " + feature.name + " has a shape the model " + name() + " does not accept");
      }
      if (value->dataType() != feature.type) {
        converted.push_back(value->copy(feature.type));  // kept alive until the call returns
        value = converted.back();
      }
      tensors.insert(feature.name, tensorOver(*value));
    }
    return tensors;
  }

  DictionaryFeatureProvider outputArrays(const c10::IValue& result) const {
    if (!result.isGenericDict()) {
      throw ModelError(ModelError::Kind::predictionFailed,
                       "The function " + function_ + " of " + name() + " did not return a dictionary");
    }
    FeatureDictionary returned;
    for (const auto& entry : result.toGenericDict()) {
      if (!entry.key().isString() || !entry.value().isTensor()) {
        throw ModelError(ModelError::Kind::predictionFailed, "The function " + function_ + " of " + name() +
                                                                 " returned a value that is not a tensor");
      }
      returned.emplace(entry.key().toStringRef(), arrayOver(entry.value().toTensor()));
    }
    if (!isMainFunction()) return DictionaryFeatureProvider(std::move(returned));

    FeatureDictionary outputs;
    for (const auto& feature : description_.outputs) {
      const auto found = returned.find(feature.name);
      if (found == returned.end()) {
        throw ModelError(ModelError::Kind::predictionFailed,
                         "The model " + name() + " did not produce its output " + feature.name);
      }
      outputs.emplace(feature.name, found->second.dataType() == feature.type
                                        ? found->second
                                        : found->second.copy(feature.type));
    }
    return DictionaryFeatureProvider(std::move(outputs));
  }

  DictionaryFeatureProvider run(const FeatureProvider& input, TorchModelState* state) {
    // OpenMP keeps the thread count per calling thread: a thread that ran operators before
    // this model was loaded would otherwise keep its old count. Threads beyond the cores
    // other processes leave free only stall the call, and so do threads beyond the limit
    // of a caller running several calls at once. A caller that runs one call alone, which
    // a user waits for, may raise the count. Calls that overlap share one count.
    const int limit = ModelCallThreadLimit::current();
    const int raise = ModelCallThreadRaise::current();
    const detail::ThreadCountGate::Pass pass(
        detail::ThreadCountGate::shared(),
        [this, raise, limit] {
          return detail::threadsForCall(threadCount_, raise, limit, freeCores(),
                                        raise > threadCount_ ? idleCores() : 0);
        },
        limit);
    detail::setThreadCount(pass.threads());
    detail::placeOperatorTeam(pass.threads());
    c10::InferenceMode inference;
    std::vector<MultiArray> converted;
    std::vector<c10::IValue> stack{inputTensors(input, converted)};
    if (state) stack.emplace_back(state->dictionary());
    c10::IValue result;
    std::unique_lock<std::mutex> oneAtATime(callMutex_, std::defer_lock);
    if (serialized_) oneAtATime.lock();
    try {
      result = module_.get_method(function_)(std::move(stack));
    } catch (const std::exception& error) {
      throw ModelError(ModelError::Kind::predictionFailed,
                       "The model " + name() + " failed: " + libraryMessage(error));
    }
    return outputArrays(result);
  }

  std::filesystem::path path_;
  torch::jit::Module module_;
  ModelDescription description_;
  ModelConfiguration configuration_;
  std::string function_;
  int threadCount_;
  bool serialized_ = false;
  std::mutex callMutex_;  // held around the calls of a serialized model only
};

// The module with its weights folded into the graphs as constants, and convolutions
// prepacked and fused with the activations after them (a speech encoder's striding
// subsampling computed in strips instead, see StridedConvStem.hpp), for the main function and
// `functions` (the others are dropped). Measured on the speech encoders: 1.4 to 1.7x
// faster, the same transcripts. The tensor library's whole inference optimization also
// stores every float linear layer's weight a second time, transposed, which doubles a
// float32 encoder's memory for no measurable gain; it is left out. Linear layers (int8 and
// float), float matrix products (and float rows by float16 matrices, and a conformer attention's scores and
// context head by head), bidirectional LSTMs, layer norms and
// softmaxes, and on 256-bit vectors the one-dimensional convolutions of one group, then move to our kernels,
// and the elementwise functions with exponentials to pieces cut independently of the thread count. A module
// that cannot be frozen (one without a main function) stays as loaded. With `bfloat16`, convolutions move to
// bfloat16 (see Bfloat16Convolutions.hpp); with `halfWeights`, float linear layers hold their weights in
// float16 (HalfLinearKernels.hpp).
void optimizeForInference(torch::jit::Module& module, const std::vector<std::string>& functions,
                          bool bfloat16, bool halfWeights) {
  std::vector<std::string> optimized;
  for (const auto& function : functions) {
    if (function != kMainFunction &&
        std::find(optimized.begin(), optimized.end(), function) == optimized.end()) {
      optimized.push_back(function);
    }
  }
  torch::jit::Module frozen;
  try {
    // One operator thread: freezing compares every pair of weights of one shape to merge
    // equal constants, and the library's pass converts and folds weights, thousands of
    // small operators in all. On a team each waits for every thread of the team; beside
    // busy processes, which preempt the team's threads, a float32 encoder spent eight
    // minutes here instead of seconds. The kernels the pass prepares still run on the
    // calls' threads.
    const detail::ScopedThreadCount alone(1);
    frozen = torch::jit::freeze(module, optimized);
    optimized.emplace_back(kMainFunction);
    for (const auto& function : optimized) {
      std::shared_ptr<torch::jit::Graph> graph = frozen.get_method(function).graph();
      detail::useStridedConvStem(*graph);
      torch::jit::FuseFrozenConvAddRelu(graph);
      torch::jit::ConvertFrozenOpsToMKLDNN(graph);
      if (bfloat16) detail::useBfloat16Convolutions(*graph);
    }
  } catch (const std::exception&) {
    return;
  }
  // The frozen graphs share the loaded module's packed weights: once it is gone, each
  // layer's go as soon as ours replace them, so loading never holds both forms of the model.
  module = frozen;
  frozen = torch::jit::Module();
  for (const auto& function : optimized) {
    torch::jit::Graph& graph = *module.get_method(function).graph();
    detail::useInt8LinearKernels(graph);
    if (halfWeights) detail::useHalfLinearKernels(graph);
    detail::useFloatLinearKernels(graph);
    detail::useFloatLstmKernels(graph);
    detail::useHalfOperandMatmul(graph);
    detail::useFloatMatmulKernels(graph);
    detail::useRelativeShiftAdd(graph);
    detail::useRelativePositionScores(graph);
    detail::useStepAttention(graph);
    detail::useHeadContext(graph);
    detail::useTimeMajorDepthwiseConv(graph);
    detail::useChannelMajorConv1d(graph);
    detail::usePooledFilterBank(graph);
    detail::useFixedSplitElementwise(graph);
    detail::useLayerNormKernels(graph);
    detail::useSoftmaxKernels(graph);
    detail::useHalfConversions(graph);
  }
}

// Our graphs come frozen and rewritten onto our kernels: the executor's own optimization
// would only profile the first calls (seconds of comparing tensors on an encoder's first
// window, which the first dictation pays) to specialize graphs it has nothing left to do for.
void runGraphsAsWritten() {
  static std::once_flag once;
  std::call_once(once, [] { torch::jit::getProfilingMode() = false; });
}

thread_local ModelLoadTimes lastLoadTimes;

// Milliseconds since the last lap.
class StepClock {
 public:
  double lap() {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
    return elapsed;
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace

ModelLoadTimes lastModelLoadTimes() { return lastLoadTimes; }

int defaultThreadCount() { return std::clamp(physicalCores(), 1, 4); }

int threadCountOf(const ModelConfiguration& configuration) {
  return configuration.threadCount > 0 ? configuration.threadCount : defaultThreadCount();
}

std::shared_ptr<Model> Model::load(const std::filesystem::path& path,
                                   const ModelConfiguration& configuration) {
  const auto archive = path / contract::compiledModel::archive;
  const std::optional<std::string> json =
      ModelDescription::readFile(path / contract::compiledModel::description);
  if (!json || !std::filesystem::is_regular_file(archive)) {
    throw ModelError(ModelError::Kind::modelNotFound, "No compiled model at " + path.string());
  }
  ModelDescription description = ModelDescription::parse(*json);
  detail::reuseLargeBuffers();
  detail::keepTensorMemory();
  runGraphsAsWritten();
  // Freed weights (each layer's stored form, once packed) go back for the next layer's.
  const detail::TensorMemoryUnkept unkept;

  // Loading runs operators too (freezing folds and prepacks the weights, a preparation
  // computes), and like a call's they wait for each other at every operator's end: on the
  // free cores alone, spread as a call's are. On all four of four cores beside two busy
  // processes, the Parakeet encoder's preparation took 0.7 to 1.3 s instead of 0.1 to 0.2.
  const detail::ThreadCountGate::Pass pass(detail::ThreadCountGate::shared(), [&] {
    return detail::threadsForCall(threadCountOf(configuration), 0, 0, freeCores(), 0);
  });
  detail::setThreadCount(pass.threads());
  detail::placeOperatorTeam(pass.threads());
  StepClock clock;
  ModelLoadTimes times;
  detail::checkArchiveRecords(archive);
  times.checkMs = clock.lap();
  torch::jit::Module module;
  try {
    const detail::UnpackedInt8Loading unpacked;
    module = torch::jit::load(archive.string());
  } catch (const std::exception& error) {
    throw ModelError(ModelError::Kind::loadFailed,
                     "Cannot load " + archive.string() + ": " + libraryMessage(error));
  }
  module.eval();
  times.archiveMs = clock.lap();

  std::vector<std::string> needed = description.functions;
  needed.push_back(configuration.functionName.value_or(kMainFunction));
  for (const auto& function : needed) {
    const bool described = function == kMainFunction ||
                           std::find(description.functions.begin(), description.functions.end(), function) !=
                               description.functions.end();
    if (!described || !module.find_method(function)) {
      throw ModelError(ModelError::Kind::functionNotFound,
                       "The model " + path.filename().string() + " has no function " + function);
    }
  }
  // Constants a model makes for itself once (a fixed window's projections), before
  // freezing folds them into its graphs.
  const std::string preparation(contract::compiledModel::preparationFunction);
  if (module.find_method(preparation)) {
    try {
      detail::packLibraryInt8Layers(module, preparation);
      const torch::NoGradGuard noGradients;
      module.get_method(preparation)({});
    } catch (const std::exception& error) {
      throw ModelError(ModelError::Kind::loadFailed,
                       "Cannot prepare " + path.filename().string() + ": " + libraryMessage(error));
    }
  }
  times.prepareMs = clock.lap();
  optimizeForInference(module, needed, configuration.bfloat16Convolutions && kernelPaths().bfloat16,
                       configuration.halfStepWeights);
  times.optimizeMs = clock.lap();
  for (const auto& function : needed) detail::packLibraryInt8Layers(module, function);
  times.packMs = clock.lap();
  // Weights freed while loading (the packed forms replaced) stay with the allocators,
  // counted in the application's memory, until given back.
  detail::trimTensorMemory();
  ::malloc_trim(0);
  times.trimMs = clock.lap();
  lastLoadTimes = times;
  // Loading ran operators on a team of this thread's own, which would otherwise stay idle
  // beside the team of the thread that makes the calls (encoder windows took three to four
  // times as long on a virtual machine).
  releaseOperatorThreads();
  return std::make_shared<TorchModel>(path, std::move(module), std::move(description), configuration);
}

}  // namespace platform
