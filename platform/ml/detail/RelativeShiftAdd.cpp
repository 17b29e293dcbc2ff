/*
 * Rewrites sums of scores and relatively shifted position scores in a TorchScript graph into calls
 * of one operator, and carries that operator out. While rewriting, `shiftOf` walks back from a
 * summand through slices, reshapes and padding, proving what constants can prove; shapes and the
 * kept end travel on as operands. At run time `relativeShiftAdd` settles the rest with
 * `isRelativeShift`, then either sums in one pass or repeats the graph's steps. The operator's
 * schema, its function and the operand list of the rewrite must keep one order.
 */
#include "platform/ml/detail/RelativeShiftAdd.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/OperatorTeam.hpp"

namespace platform::detail {
namespace {

// The graph's own steps: pad a zero column in front, read in `firstShape`, drop the first row
// of dimension `middleDim`, read in `secondShape`, keep [0, end) of dimension `lastDim`, add.
at::Tensor asTheGraphDoes(const at::Tensor& scores, const at::Tensor& positions, at::IntArrayRef firstShape,
                          at::IntArrayRef secondShape, c10::optional<std::int64_t> end,
                          std::int64_t middleDim, std::int64_t lastDim) {
  // The amounts {1, 0} pad the last dimension only, one column in front and none behind. An `end`
  // of none keeps the whole dimension.
  const at::Tensor shifted = at::constant_pad_nd(positions, {1, 0}, 0)
                                 .reshape(firstShape)
                                 .slice(middleDim, 1)
                                 .reshape(secondShape)
                                 .slice(lastDim, 0, end);
  return at::add(scores, shifted);
}

}  // namespace

bool isRelativeShift(at::IntArrayRef scores, at::IntArrayRef positions, at::IntArrayRef firstShape,
                     at::IntArrayRef secondShape, c10::optional<std::int64_t> end) {
  // The rank comes first because the lines below index up to the fourth size.
  if (scores.size() != 4 || positions.size() != 4) return false;
  const std::int64_t batch = scores[0], heads = scores[1], frames = scores[2];
  const std::int64_t width = 2 * frames - 1;
  // With `frames` at least 1, the caller can divide by it. The sizes must match exactly, so scores
  // that would need broadcasting take the graph's steps.
  if (frames < 1 || scores[3] != frames || positions != at::IntArrayRef{batch, heads, frames, width})
    return false;
  // The padded rows hold 2T values, so T of them read in rows of T make 2T rows: -1 and 2T name
  // the same shape.
  const bool firstFits = firstShape == at::IntArrayRef{batch, heads, -1, frames} ||
                         firstShape == at::IntArrayRef{batch, heads, 2 * frames, frames};
  if (!firstFits || secondShape != at::IntArrayRef{batch, heads, frames, width}) return false;
  // Reads `end` as a slice does: none is the full width, a negative counts from the back, anything
  // beyond is clamped. For T = 3 the width is 5, so 3 and -2 both keep 3 columns and pass, while
  // none keeps 5 and fails.
  std::int64_t kept = end.value_or(width);
  if (kept < 0) kept += width;
  return std::clamp<std::int64_t>(kept, 0, width) == frames;
}

at::Tensor relativeShiftAdd(const at::Tensor& scores, const at::Tensor& positions, at::IntArrayRef firstShape,
                            at::IntArrayRef secondShape, c10::optional<std::int64_t> end,
                            std::int64_t middleDim, std::int64_t lastDim) {
  // The single pass reads raw floats and records nothing for autograd, so other types and tensors
  // that need gradients go through the tensor operators.
  const bool floats = scores.scalar_type() == at::kFloat && positions.scalar_type() == at::kFloat &&
                      !scores.requires_grad() && !positions.requires_grad();
  // `middleDim` and `lastDim` matter only to the graph's steps; the single pass takes them to be
  // the third and fourth dimensions, which `shiftOf` has made sure of.
  if (!floats || !isRelativeShift(scores.sizes(), positions.sizes(), firstShape, secondShape, end))
    return asTheGraphDoes(scores, positions, firstShape, secondShape, end, middleDim, lastDim);
  // The pointer arithmetic below needs rows packed without gaps. These names also keep any packed
  // copy alive while its raw pointer is in use.
  const at::Tensor content = scores.contiguous();
  const at::Tensor shifts = positions.contiguous();
  // Uninitialised memory: the loop below writes each element once, which also keeps the threads
  // from sharing a row.
  at::Tensor sum = at::empty_like(content);
  const std::int64_t frames = content.size(2);
  const std::int64_t width = 2 * frames - 1;
  const float* a = content.data_ptr<float>();
  const float* b = shifts.data_ptr<float>();
  float* out = sum.data_ptr<float>();
  // A row of each head: its frame i's scores, the position scores from column T - 1 - i on.
  at::parallel_for(0, content.numel() / frames, leastPiecesPerThread(frames),
                   [&](std::int64_t first, std::int64_t last) {
                     for (std::int64_t row = first; row < last; ++row) {
                       // Batch and heads are flattened into `row`, so the remainder is the frame
                       // within its head.
                       const std::int64_t frame = row % frames;
                       const float* from = a + row * frames;
                       // For T = 3, frame 0 starts at column 2 and reads 2 to 4, frame 2 starts at
                       // 0 and reads 0 to 2: the window stays within the row's 5 columns.
                       const float* shifted = b + row * width + frames - 1 - frame;
                       float* to = out + row * frames;
                       for (std::int64_t j = 0; j < frames; ++j) to[j] = from[j] + shifted[j];
                     }
                   });
  return sum;
}

namespace {

// Registered when the binary is loaded, so the name resolves before a rewritten graph runs. A
// fragment lets other files add operators to the same namespace.
TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def(
      "relative_shift_add(Tensor scores, Tensor positions, int[] first_shape, int[] second_shape, int? end, "
      "int middle_dim, int last_dim) -> Tensor",
      &relativeShiftAdd);
}

const c10::Symbol& sliceKind() {
  static const c10::Symbol kind = c10::Symbol::fromQualString("aten::slice");
  return kind;
}

// Whether `value` is none or a constant integer for which `accepts` holds.
template <typename Accepts>
bool noneOr(const torch::jit::Value* value, const Accepts& accepts) {
  // A bound computed at run time has no constant and is refused.
  const std::optional<c10::IValue> constant = constantOf(value);
  return constant && (constant->isNone() || (constant->isInt() && accepts(constant->toInt())));
}

// A slice of one dimension with step 1 whose start and end are constants `accepts` takes.
template <typename Accepts>
bool isSlice(const torch::jit::Node& node, const Accepts& accepts) {
  // A tensor slice has five inputs: tensor, dimension, start, end, step. The count is tested
  // before input 4 is read, and it rules out the list slice, which has four.
  return node.kind() == sliceKind() && node.inputs().size() == 5 && isConstant(node.input(4), 1) &&
         accepts(node);
}

// A slice that keeps every element: from none or 0 to none or past any size.
bool keepsAll(const torch::jit::Node& node) {
  // The dimension is not tested, since keeping everything changes nothing along whichever it is. A
  // merely large end is refused, because the size is unknown here.
  return isSlice(node, [](const torch::jit::Node& slice) {
    return noneOr(slice.input(2), [](std::int64_t start) { return start == 0; }) &&
           noneOr(slice.input(3),
                  [](std::int64_t end) { return end == std::numeric_limits<std::int64_t>::max(); });
  });
}

// `value` before the slices that keep every element.
torch::jit::Value* throughWholeSlices(torch::jit::Value* value) {
  while (keepsAll(*value->node())) value = value->node()->input(0);
  return value;
}

// Whether `value` is none or a constant zero (a padding's fill).
bool isZeroOrNone(const torch::jit::Value* value) {
  const std::optional<c10::IValue> constant = constantOf(value);
  return constant && (constant->isNone() || isConstant(value, 0));
}

// The operands of the replacing call, borrowed from the graph, which owns them. Complete only when
// `shiftOf` returns it.
struct Shift {
  torch::jit::Value* positions = nullptr;
  // Both shapes may be computed at run time; nothing here checks their values, `isRelativeShift`
  // does.
  torch::jit::Value* firstShape = nullptr;
  torch::jit::Value* secondShape = nullptr;
  torch::jit::Value* end = nullptr;
  torch::jit::Value* middleDim = nullptr;
  torch::jit::Value* lastDim = nullptr;
};

// The relative shift `term` is, when it is one: pad(positions, [1, 0]) read in a first shape,
// its first row of dimension 2 dropped, read in a second shape, and [0, end) of dimension 3
// kept, with slices that keep everything anywhere between.
std::optional<Shift> shiftOf(torch::jit::Value* term) {
  static const c10::Symbol reshape = c10::Symbol::fromQualString("aten::reshape");
  static const c10::Symbol pad = c10::Symbol::fromQualString("aten::pad");
  Shift shift;
  // The match runs backwards, from the last step of the shift to the first, and only reads the
  // graph, so giving up at any point leaves it as it was.
  torch::jit::Node* kept = throughWholeSlices(term)->node();
  if (!isSlice(*kept, [](const torch::jit::Node& slice) {
        // In four dimensions -1 is 3, but the rank is not proven here. The operand is therefore
        // passed on as written, so that with another rank the graph's steps still cut the
        // dimension the graph meant.
        return (isConstant(slice.input(1), 3) || isConstant(slice.input(1), -1)) &&
               noneOr(slice.input(2), [](std::int64_t start) { return start == 0; });
      })) {
    return std::nullopt;
  }
  // Not tested, as it may depend on the frame count; the operator compares it with the sizes at
  // run time.
  shift.end = kept->input(3);
  shift.lastDim = kept->input(1);
  torch::jit::Node* second = throughWholeSlices(kept->input(0))->node();
  if (second->kind() != reshape || second->inputs().size() != 2) return std::nullopt;
  shift.secondShape = second->input(1);
  torch::jit::Node* dropped = throughWholeSlices(second->input(0))->node();
  if (!isSlice(*dropped, [](const torch::jit::Node& slice) {
        return (isConstant(slice.input(1), 2) || isConstant(slice.input(1), -2)) &&
               isConstant(slice.input(2), 1) && noneOr(slice.input(3), [](std::int64_t end) {
                 return end == std::numeric_limits<std::int64_t>::max();
               });
      })) {
    return std::nullopt;
  }
  shift.middleDim = dropped->input(1);
  torch::jit::Node* first = throughWholeSlices(dropped->input(0))->node();
  if (first->kind() != reshape || first->inputs().size() != 2) return std::nullopt;
  shift.firstShape = first->input(1);
  // No slices are looked through here: the padding must feed the reshape directly.
  torch::jit::Node* padded = first->input(0)->node();
  // The input count guards the reads of inputs 1 to 3. Amounts that are not constant leave this
  // empty, which the comparison below refuses.
  const std::optional<std::vector<std::int64_t>> amounts =
      padded->inputs().size() == 4 ? constantInts(padded->input(1)) : std::nullopt;
  const std::optional<c10::IValue> mode = amounts ? constantOf(padded->input(2)) : std::nullopt;
  // Mode and fill are not operands of the call, which pads with constant zeros, so they must be
  // proven here; a reflecting pad or another fill would give other sums.
  if (padded->kind() != pad || amounts != std::vector<std::int64_t>{1, 0} || !mode || !mode->isString() ||
      mode->toStringRef() != "constant" || !isZeroOrNone(padded->input(3))) {
    return std::nullopt;
  }
  shift.positions = padded->input(0);
  return shift;
}

}  // namespace

int useRelativeShiftAdd(torch::jit::Graph& graph) {
  return fuseEachSum(graph, [&](torch::jit::Node& node, torch::jit::Value* term, torch::jit::Value* scores) {
    const std::optional<Shift> shift = shiftOf(term);
    if (!shift) return false;
    // The operands stand in the order of the registered schema.
    replaceWithCall(graph, node, "quedra::relative_shift_add",
                    {scores, shift->positions, shift->firstShape, shift->secondShape, shift->end,
                     shift->middleDim, shift->lastDim});
    return true;
  });
}

}  // namespace platform::detail
