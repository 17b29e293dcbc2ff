#include "platform/ml/detail/StridedConvStem.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <ATen/ThreadLocalState.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/csrc/jit/passes/dead_code_elimination.h>
#include <torch/custom_class.h>
#include <torch/library.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/OneThreadProduct.hpp"
#include "platform/ml/detail/StrideTwoPlaneConvolution.hpp"

namespace platform::detail {
namespace {

// Rows of the first output a strip reads at most: for an encoder's stem (256 channels, 64
// frequencies after the first convolution) about 1 MB, on each thread. (Strips of 32 rows, side
// by side, took 18 MB more of a float32 encoder call's peak, for the same time.)
constexpr std::int64_t kFirstRowsPerStrip = 16;

// Stride 2 both ways, padding 1, no dilation: the graph's own convolutions.
constexpr std::int64_t kTwos[] = {2, 2};
constexpr std::int64_t kOnes[] = {1, 1};
const at::IntArrayRef kStride(kTwos);
const at::IntArrayRef kBothPadding(kOnes);
const at::IntArrayRef kNoDilation(kOnes);

struct Conv {
  at::Tensor weight;  // dense
  at::Tensor bias;    // dense, or undefined
  std::int64_t groups = 1;
};

// One strip's 3 × 3 convolution with stride 2 (the first one or a depthwise one), its rows
// as given and its columns padded, in the strip's own dense layout; through a relu when `relu`.
at::Tensor stripConv(const at::Tensor& input, const Conv& conv, bool relu) {
  const at::Tensor x = input.contiguous();
  const at::Tensor& weight = conv.weight;
  const at::Tensor& bias = conv.bias;
  at::Tensor y = at::empty({1, weight.size(0), halvedWithoutPadding(x.size(2)), halvedWithPadding(x.size(3))},
                           x.options());
  strideTwoPlaneConvolution(
      x.data_ptr<float>(), x.size(1), x.size(2), x.size(3),
      {weight.data_ptr<float>(), bias.defined() ? bias.data_ptr<float>() : nullptr, weight.size(0), relu},
      y.data_ptr<float>());
  return y;
}

// A pointwise convolution of one strip (batch 1) as a matrix product of the weights by the
// strip's points as they lie: the matrix library's convolution reordered the strip and the
// weights into its blocked layout and back at every call. On its blocked kernel for one thread
// where it has one: the tensor library's product took 256-bit kernels on a Zen 5, a third of
// the stem's time more.
at::Tensor pointwiseConv(const at::Tensor& strip, const Conv& conv) {
  const at::Tensor points = strip.contiguous().view({strip.size(1), strip.size(2) * strip.size(3)});
  const at::Tensor weights = conv.weight.view({conv.weight.size(0), conv.weight.size(1)});
  const std::shared_ptr<const OneThreadProduct> product =
      OneThreadProduct::blocked({weights.size(0), weights.size(1), points.size(1), false});
  at::Tensor result;
  if (product) {
    result = at::empty({weights.size(0), points.size(1)}, points.options());
    product->run(weights.data_ptr<float>(), points.data_ptr<float>(), result.data_ptr<float>());
    if (conv.bias.defined()) result.add_(conv.bias.unsqueeze(1));
  } else {
    result =
        conv.bias.defined() ? at::addmm(conv.bias.unsqueeze(1), weights, points) : at::mm(weights, points);
  }
  return result.view({1, conv.weight.size(0), strip.size(2), strip.size(3)});
}

// `frames` (batch × channels × time × frequency) with the time steps from `length` on
// zeroed, as the graph's masking computes it: untouched when every step is valid.
at::Tensor keepValid(const at::Tensor& frames, const at::Tensor& length) {
  if (at::all(at::ge(length, frames.size(2))).item<bool>()) return frames;
  const at::Tensor valid = at::arange(frames.size(2), length.options()).unsqueeze(0) < length.unsqueeze(1);
  return frames * valid.to(frames.scalar_type()).reshape({frames.size(0), 1, frames.size(2), 1});
}

// A later step: a depthwise 3 × 3 convolution with stride 2, then a pointwise one.
struct Step {
  Conv depthwise;
  Conv pointwise;
};

// One stem's constants. Its levels: 1 the first convolution's relu, 2 and on each step's.
class StridedConvStem : public torch::CustomClassHolder {
 public:
  // `masked[level - 1]`: whether a length masks that level's output, in the order of the
  // call's lengths.
  StridedConvStem(Conv first, std::vector<Step> steps, std::vector<bool> masked)
      : first_(std::move(first)), steps_(std::move(steps)), masked_(std::move(masked)) {}

  // `x`: batch × 1 × time × frequency. `lengths`: for each masked level, the valid time
  // steps of its output per batch item (the later ones are zeroed).
  at::Tensor forward(const at::Tensor& x, const std::vector<at::Tensor>& lengths) const {
    if (!takes(x, lengths)) return whole(x, lengths);
    const std::size_t levels = steps_.size() + 1;
    Item item;
    item.rows.push_back(x.size(2));
    std::int64_t frequencies = x.size(3);
    for (std::size_t level = 1; level <= levels; ++level) {
      item.rows.push_back(halvedWithPadding(item.rows.back()));
      frequencies = halvedWithPadding(frequencies);
    }
    const std::int64_t outRows = item.rows.back();
    const std::int64_t batch = x.size(0);
    at::Tensor out =
        at::empty({batch, steps_.back().pointwise.weight.size(0), outRows, frequencies}, x.options());
    // One zero row before and after: the first convolution's padding in time, so that
    // every strip reads its rows with padding in frequency alone.
    const at::Tensor padded = at::constant_pad_nd(x, {0, 0, 1, 1});
    std::vector<at::Tensor> counts;
    for (const at::Tensor& length : lengths) counts.push_back(length.to(at::kLong).contiguous());
    // Each level reads about twice the rows of the next.
    const std::int64_t stripRows = std::max<std::int64_t>(1, kFirstRowsPerStrip >> (levels - 1));
    std::vector<Item> items(batch, item);
    for (std::int64_t index = 0; index < batch; ++index) {
      Item& one = items[index];
      one.input = padded.narrow(0, index, 1);
      one.valid.assign(levels + 1, 0);
      for (std::size_t level = 1, next = 0; level <= levels; ++level) {
        one.valid[level] =
            masked_[level - 1]
                ? std::clamp<std::int64_t>(counts[next++].data_ptr<std::int64_t>()[index], 0, one.rows[level])
                : one.rows[level];
      }
    }
    // The strips side by side, each on one thread: a strip's convolutions are too small to
    // keep a team busy (one strip at a time on 4 threads kept 2.4 of them busy).
    const std::int64_t strips = (outRows + stripRows - 1) / stripRows;
    // The operators' dispatch (and inference mode) on every thread as on this one.
    const at::ThreadLocalState callers;
    const bool inference = c10::InferenceMode::is_enabled();
    at::parallel_for(0, batch * strips, 1, [&](std::int64_t begin, std::int64_t end) {
      const at::ThreadLocalStateGuard asTheCaller(callers);
      const c10::InferenceMode sameMode(inference);
      for (std::int64_t task = begin; task < end; ++task) {
        const std::int64_t index = task / strips;
        const std::int64_t start = task % strips * stripRows;
        const std::int64_t last = std::min(outRows, start + stripRows) - 1;
        out.narrow(0, index, 1)
            .narrow(2, start, last - start + 1)
            .copy_(levelRows(items[index], levels, start, last));
      }
    });
    return out;
  }

 private:
  // One batch item: its input with the padding rows, and per level its rows and how many
  // of them are valid (index 0, the input, unused).
  struct Item {
    at::Tensor input;
    std::vector<std::int64_t> rows;
    std::vector<std::int64_t> valid;
  };

  bool takes(const at::Tensor& x, const std::vector<at::Tensor>& lengths) const {
    if (x.scalar_type() != at::kFloat || x.layout() != at::kStrided || x.dim() != 4 || x.size(1) != 1 ||
        x.size(2) < 1 || x.size(3) < 1 ||
        lengths.size() != static_cast<std::size_t>(std::count(masked_.begin(), masked_.end(), true))) {
      return false;
    }
    return std::all_of(lengths.begin(), lengths.end(),
                       [&](const at::Tensor& length) { return length.numel() == x.size(0); });
  }

  // Rows [from, to] of `level`'s output, those before row 0 or past the last being the next
  // convolution's padding: zeros.
  at::Tensor levelRows(const Item& item, std::size_t level, std::int64_t from, std::int64_t to) const {
    const std::int64_t first = std::max<std::int64_t>(from, 0);
    const std::int64_t last = std::min(to, item.rows[level] - 1);
    // Output rows first ... last read rows 2 first - 1 ... 2 last + 1 of the level before.
    at::Tensor rows;
    if (level == 1) {
      rows = stripConv(item.input.narrow(2, 2 * first, 2 * (last - first) + 3), first_, true);
    } else {
      const Step& step = steps_[level - 2];
      rows = pointwiseConv(
          stripConv(levelRows(item, level - 1, 2 * first - 1, 2 * last + 1), step.depthwise, false),
          step.pointwise);
      rows.relu_();
    }
    if (item.valid[level] <= last) {
      const std::int64_t invalid = std::max<std::int64_t>(item.valid[level] - first, 0);
      rows.narrow(2, invalid, rows.size(2) - invalid).zero_();
    }
    if (first > from || last < to) rows = at::constant_pad_nd(rows, {0, 0, first - from, to - last});
    return rows;
  }

  // The graph's own computation, for inputs the strips do not take.
  at::Tensor whole(const at::Tensor& x, const std::vector<at::Tensor>& lengths) const {
    auto length = lengths.begin();
    const auto masking = [&](std::size_t level, const at::Tensor& frames) {
      return masked_[level - 1] && length != lengths.end() ? keepValid(frames, *length++) : frames;
    };
    at::Tensor y = masking(1, at::relu(at::conv2d(x, first_.weight, first_.bias, kStride, kBothPadding)));
    for (std::size_t level = 2; level <= steps_.size() + 1; ++level) {
      const Step& step = steps_[level - 2];
      y = at::conv2d(y, step.depthwise.weight, step.depthwise.bias, kStride, kBothPadding, kNoDilation,
                     step.depthwise.groups);
      y = masking(level, at::relu(at::conv2d(y, step.pointwise.weight, step.pointwise.bias)));
    }
    return y;
  }

  Conv first_;  // channels × 1 × 3 × 3
  std::vector<Step> steps_;
  std::vector<bool> masked_;
};

at::Tensor stridedConvStem(const at::Tensor& x, const std::vector<at::Tensor>& lengths,
                           const c10::intrusive_ptr<StridedConvStem>& stem) {
  return stem->forward(x, lengths);
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.class_<StridedConvStem>("StridedConvStem");
  library.def(
      "strided_conv_stem(Tensor x, Tensor[] lengths, __torch__.torch.classes.quedra.StridedConvStem stem) -> "
      "Tensor",
      &stridedConvStem);
}

bool isNode(const torch::jit::Node* node, const char* kind, std::size_t inputs) {
  return node->kind() == c10::Symbol::fromQualString(kind) && node->inputs().size() == inputs &&
         node->outputs().size() == 1;
}

// The convolution `node` is, with constant float weights of `size` × `size` and stride
// `stride`, padding (size - 1) / 2; none when it is not one.
std::optional<Conv> convOf(const torch::jit::Node& node, std::int64_t size, std::int64_t stride) {
  if (!isNode(&node, "aten::conv2d", 7) || !isConstantInts(node.input(3), 2, stride) ||
      !isConstantInts(node.input(4), 2, (size - 1) / 2) || !isConstantInts(node.input(5), 2, 1)) {
    return std::nullopt;
  }
  const std::optional<c10::IValue> weight = constantOf(node.input(1));
  const std::optional<c10::IValue> bias = constantOf(node.input(2));
  const std::optional<c10::IValue> groups = constantOf(node.input(6));
  if (!weight || !weight->isTensor() || !bias || !(bias->isTensor() || bias->isNone()) || !groups ||
      !groups->isInt()) {
    return std::nullopt;
  }
  // Dense once here, as the strips' kernels read them.
  Conv conv{weight->toTensor().contiguous(), bias->isTensor() ? bias->toTensor().contiguous() : at::Tensor(),
            groups->toInt()};
  const at::Tensor& w = conv.weight;
  if (w.scalar_type() != at::kFloat || w.layout() != at::kStrided || w.dim() != 4 || w.size(2) != size ||
      w.size(3) != size || w.requires_grad() || conv.groups < 1 || w.size(0) % conv.groups != 0) {
    return std::nullopt;
  }
  if (conv.bias.defined() && (conv.bias.scalar_type() != at::kFloat || conv.bias.layout() != at::kStrided ||
                              conv.bias.dim() != 1 || conv.bias.size(0) != w.size(0))) {
    return std::nullopt;
  }
  return conv;
}

// The frames a masking node zeroes past a length, and that length.
struct Masking {
  const torch::jit::Value* frames;
  torch::jit::Value* length;
};

// What `node` masks, when it is a masking: an If whose first branch passes the frames
// through, taken when every length reaches their time steps (dimension 2), and whose other
// branch multiplies them by a mask.
std::optional<Masking> maskingOf(const torch::jit::Node& node) {
  if (node.kind() != c10::prim::If || node.outputs().size() != 1 || node.blocks().size() != 2)
    return std::nullopt;
  const torch::jit::Block* through = node.blocks()[0];
  const torch::jit::Block* masked = node.blocks()[1];
  if (through->outputs().size() != 1 || masked->outputs().size() != 1) return std::nullopt;
  const torch::jit::Value* frames = through->outputs()[0];
  const torch::jit::Node* toBool = node.input(0)->node();
  if (!isNode(toBool, "aten::Bool", 1)) return std::nullopt;
  const torch::jit::Node* all = toBool->input(0)->node();
  if (!isNode(all, "aten::all", 1)) return std::nullopt;
  const torch::jit::Node* reaches = all->input(0)->node();
  if (!isNode(reaches, "aten::ge", 2)) return std::nullopt;
  const torch::jit::Node* time = reaches->input(1)->node();
  if (!isNode(time, "aten::size", 2) || time->input(0) != frames || !isConstant(time->input(1), 2))
    return std::nullopt;
  const torch::jit::Node* product = masked->outputs()[0]->node();
  if (!isNode(product, "aten::mul", 2) || product->input(0) != frames) return std::nullopt;
  return Masking{frames, reaches->input(0)};
}

// A stem found in a graph, from its end back.
struct StemMatch {
  torch::jit::Value* input = nullptr;
  Conv first;
  std::vector<Step> steps;  // in order
  std::vector<bool> masked;
  std::vector<torch::jit::Value*> lengths;  // in order
};

// The stem whose last level `end` (its relu, or the masking after it) computes: the first
// convolution from one channel and at least one step after it. None when it is not one.
std::optional<StemMatch> stemEndingAt(const torch::jit::Node& end) {
  StemMatch match;
  std::vector<torch::jit::Value*> lengths;  // from the last level back
  std::vector<bool> masked;
  const torch::jit::Node* node = &end;
  while (true) {
    torch::jit::Value* length = nullptr;
    if (node->kind() == c10::prim::If) {
      // The frames it masks are the relu's output.
      const std::optional<Masking> masking = maskingOf(*node);
      if (!masking) return std::nullopt;
      length = masking->length;
      node = masking->frames->node();
    }
    if (!isNode(node, "aten::relu", 1) && !isNode(node, "aten::relu_", 1)) return std::nullopt;
    masked.push_back(length != nullptr);
    if (length) lengths.push_back(length);
    const torch::jit::Node& conv = *node->input(0)->node();
    if (std::optional<Conv> first = convOf(conv, 3, 2);
        first && first->groups == 1 && first->weight.size(1) == 1) {
      match.first = std::move(*first);
      match.input = conv.input(0);
      break;
    }
    std::optional<Conv> pointwise = convOf(conv, 1, 1);
    if (!pointwise || pointwise->groups != 1) return std::nullopt;
    const torch::jit::Node& previous = *conv.input(0)->node();
    std::optional<Conv> depthwise = convOf(previous, 3, 2);
    if (!depthwise || depthwise->weight.size(1) != 1 || depthwise->groups != depthwise->weight.size(0) ||
        pointwise->weight.size(1) != depthwise->weight.size(0)) {
      return std::nullopt;
    }
    match.steps.insert(match.steps.begin(), Step{std::move(*depthwise), std::move(*pointwise)});
    node = previous.input(0)->node();
  }
  // Each level's channels are the next one's.
  std::int64_t channels = match.first.weight.size(0);
  for (const Step& step : match.steps) {
    if (step.depthwise.weight.size(0) != channels) return std::nullopt;
    channels = step.pointwise.weight.size(0);
  }
  if (match.steps.empty()) return std::nullopt;
  match.masked.assign(masked.rbegin(), masked.rend());
  match.lengths.assign(lengths.rbegin(), lengths.rend());
  return match;
}

// Replaces the stem of `graph` with the most steps by a call of our operator; false when
// it has none.
bool replaceLongestStem(torch::jit::Graph& graph) {
  torch::jit::Node* end = nullptr;
  std::optional<StemMatch> longest;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    if (node.kind() != c10::prim::If && !isNode(&node, "aten::relu", 1)) return;
    std::optional<StemMatch> match = stemEndingAt(node);
    // Of equal ones the last: the masking after a relu rather than the relu.
    if (match && (!longest || match->steps.size() >= longest->steps.size())) {
      longest = std::move(match);
      end = &node;
    }
  });
  if (!longest) return false;
  torch::jit::Node* lengths = graph.createList(c10::TensorType::get(), longest->lengths);
  lengths->insertBefore(end);
  const auto stem = c10::make_intrusive<StridedConvStem>(std::move(longest->first), std::move(longest->steps),
                                                         std::move(longest->masked));
  replaceWithCall(graph, *end, "quedra::strided_conv_stem",
                  {longest->input, lengths->output(), constantBefore(graph, *end, c10::IValue(stem))});
  torch::jit::EliminateDeadCode(graph.block());
  return true;
}

}  // namespace

int useStridedConvStem(torch::jit::Graph& graph) {
  int replaced = 0;
  while (replaceLongestStem(graph)) ++replaced;
  return replaced;
}

}  // namespace platform::detail
