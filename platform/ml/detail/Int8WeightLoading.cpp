#include "platform/ml/detail/Int8WeightLoading.hpp"

#include <ATen/Context.h>
#include <torch/csrc/jit/api/module.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/csrc/jit/passes/inliner.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/ml/detail/GraphRewrite.hpp"

namespace platform::detail {
namespace {

// The library's quantized engine is one setting for the whole process, read whenever a
// layer is packed: loads in the mobile form and packings in the processor form take turns.
std::mutex& engineMutex() {
  static std::mutex mutex;
  return mutex;
}

bool hasEngine(at::QEngine engine) {
  const auto& engines = at::globalContext().supportedQEngines();
  return std::find(engines.begin(), engines.end(), engine) != engines.end();
}

const c10::Symbol& dynamicLinear() {
  static const c10::Symbol symbol = c10::Symbol::fromQualString("quantized::linear_dynamic");
  return symbol;
}

// `packed` unpacked and packed again under the processor engine.
c10::IValue packedForProcessor(const c10::IValue& packed) {
  static const c10::OperatorHandle unpack =
      c10::Dispatcher::singleton().findSchemaOrThrow("quantized::linear_unpack", "");
  static const c10::OperatorHandle prepack =
      c10::Dispatcher::singleton().findSchemaOrThrow("quantized::linear_prepack", "");
  torch::jit::Stack stack{packed};
  unpack.callBoxed(&stack);
  prepack.callBoxed(&stack);
  return stack.at(0);
}

// The object a chain of attribute reads from the graph's first input (the module) reaches.
std::optional<c10::IValue> attributeOf(const torch::jit::Value* value, const torch::jit::Value* self,
                                       const c10::IValue& module) {
  if (value == self) return module;
  const torch::jit::Node* node = value->node();
  if (node->kind() != c10::prim::GetAttr) return std::nullopt;
  const std::optional<c10::IValue> owner = attributeOf(node->input(0), self, module);
  if (!owner || !owner->isObject()) return std::nullopt;
  return owner->toObjectRef().getAttr(node->s(c10::attr::name));
}

// The layers of `graph` that read their packed weights from constants.
int packConstants(torch::jit::Graph& graph) {
  int packed = 0;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    if (node.kind() != dynamicLinear() || node.inputs().size() < 2) return;
    const std::optional<c10::IValue> weights = constantOf(node.input(1));
    if (!weights) return;
    node.replaceInput(1, constantBefore(graph, node, packedForProcessor(*weights)));
    ++packed;
  });
  return packed;
}

// The layers of `graph` (inlined, its first input the module) that read their packed weights
// from an attribute of a submodule: the attribute is replaced, once however many calls read
// it (the converter's layers call theirs on two branches, and packing the Parakeet encoder's
// position layers a second time cost its load 0.2 s).
int packAttributes(torch::jit::Graph& graph, const c10::IValue& module) {
  int packed = 0;
  std::set<std::pair<const c10::ivalue::Object*, std::string>> done;
  const torch::jit::Value* self = graph.inputs().at(0);
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    if (node.kind() != dynamicLinear() || node.inputs().size() < 2) return;
    const torch::jit::Node* read = node.input(1)->node();
    if (read->kind() != c10::prim::GetAttr) return;
    const std::optional<c10::IValue> owner = attributeOf(read->input(0), self, module);
    if (!owner || !owner->isObject()) return;
    c10::ivalue::Object& object = owner->toObjectRef();
    const std::string& name = read->s(c10::attr::name);
    if (!done.emplace(&object, name).second) return;
    object.setAttr(name, packedForProcessor(object.getAttr(name)));
    ++packed;
  });
  return packed;
}

}  // namespace

struct UnpackedInt8Loading::Held {
  std::unique_lock<std::mutex> lock{engineMutex()};
  at::QEngine before = at::globalContext().qEngine();
};

UnpackedInt8Loading::UnpackedInt8Loading() {
  if (!hasEngine(at::QEngine::QNNPACK)) return;
  held_ = std::make_unique<Held>();
  at::globalContext().setQEngine(at::QEngine::QNNPACK);
}

UnpackedInt8Loading::~UnpackedInt8Loading() {
  if (held_) at::globalContext().setQEngine(held_->before);
}

int packLibraryInt8Layers(torch::jit::Module& module, const std::string& function) {
  const auto method = module.find_method(function);
  if (!method) return 0;
  const std::lock_guard lock(engineMutex());
  const std::shared_ptr<torch::jit::Graph> graph = method->graph();
  int packed = packConstants(*graph);
  // Attribute reads sit in the submodules' own methods: followed in an inlined copy.
  const std::shared_ptr<torch::jit::Graph> inlined = graph->copy();
  torch::jit::Inline(*inlined);
  packed += packAttributes(*inlined, module._ivalue());
  return packed;
}

}  // namespace platform::detail
