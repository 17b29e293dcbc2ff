#include "platform/ml/detail/RelativePositionScores.hpp"

#include <ATen/ATen.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/csrc/jit/passes/dead_code_elimination.h>
#include <torch/library.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ml/detail/FewRowsMatmul.hpp"
#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/MatrixLibrary.hpp"
#include "platform/ml/detail/MatrixStarts.hpp"
#include "platform/ml/detail/PiecesOnThreads.hpp"
#include "platform/ml/detail/RelativeShiftAdd.hpp"
#include "platform/ml/detail/ScopedThreadCount.hpp"

namespace platform::detail {
namespace {

using DataType = dnnl::memory::data_type;

// One head's product, its operands dense: `rows` × `inner` by `inner` × `columns`, the right
// one row by row or, when `transposed`, column by column.
struct HeadShape {
  std::int64_t rows = 0;
  std::int64_t inner = 0;
  std::int64_t columns = 0;
  bool transposed = false;

  auto operator<=>(const HeadShape&) const = default;

  dnnl::memory::desc left() const { return {{rows, inner}, DataType::f32, dnnl::memory::dims{inner, 1}}; }
  dnnl::memory::desc right() const {
    return {{inner, columns},
            DataType::f32,
            transposed ? dnnl::memory::dims{1, inner} : dnnl::memory::dims{columns, 1}};
  }
  dnnl::memory::desc result() const {
    return {{rows, columns}, DataType::f32, dnnl::memory::dims{columns, 1}};
  }
};

struct HeadKernel {
  dnnl::matmul::primitive_desc description;
  Kernel kernel;
  bool blocked;  // the library's reference kernel is many times slower than the batched one

  explicit HeadKernel(const HeadShape& shape)
      : description(dnnl::matmul::desc(shape.left(), shape.right(), shape.result()), withCallScratchpad(),
                    cpuEngine()),
        kernel(Kernel::of<dnnl::matmul>(description)),
        blocked(std::string(description.impl_info_str()).rfind("brg", 0) == 0) {}
};

KernelCache<HeadShape, HeadKernel>& headKernels() {
  static KernelCache<HeadShape, HeadKernel> cache;
  return cache;
}

// Floats of a call's scratch memory for `kernel`, in whole cache lines.
std::int64_t scratchFloatsOf(const HeadKernel& kernel) {
  return (static_cast<std::int64_t>(kernel.kernel.scratchpad.get_size()) + 63) / 64 * 16;
}

// The heads of one operand as lines of adjacent elements: each head's start, and the step
// from one line (a row, or a column when `byColumns`) to the next.
struct Lines {
  const float* data = nullptr;
  std::vector<std::int64_t> starts;
  std::int64_t count = 0;   // lines per head
  std::int64_t length = 0;  // elements per line
  std::int64_t step = 0;
  bool byColumns = false;

  // Whether a head's lines follow each other with no gap: the kernel reads them in place.
  bool dense() const { return step == length || count == 1; }
  // Floats a thread needs for a copy of one head, in whole cache lines.
  std::int64_t copyFloats() const { return dense() ? 0 : (count * length + 15) / 16 * 16; }

  // Head `head`'s lines, dense at `copy` unless they lie so already.
  const float* denseAt(std::int64_t head, float* copy) const {
    const float* from = data + starts[head];
    if (dense()) return from;
    for (std::int64_t line = 0; line < count; ++line) {
      std::memcpy(copy + line * length, from + line * step, length * sizeof(float));
    }
    return copy;
  }
};

// `operand`'s heads as lines: its rows where their elements are adjacent, else (where
// `columnsToo`) its columns where theirs are; none when neither.
std::optional<Lines> linesOf(const at::Tensor& operand, bool columnsToo) {
  Lines lines;
  lines.data = operand.data_ptr<float>();
  lines.starts = matrixStarts(operand);
  if (operand.stride(3) == 1 || operand.size(3) == 1) {
    lines.count = operand.size(2);
    lines.length = operand.size(3);
    lines.step = operand.stride(2);
  } else if (columnsToo && (operand.stride(2) == 1 || operand.size(2) == 1)) {
    lines.count = operand.size(3);
    lines.length = operand.size(2);
    lines.step = operand.stride(3);
    lines.byColumns = true;
  } else {
    return std::nullopt;
  }
  return lines;
}

// The operands of one product of every head, as lines.
struct HeadOperands {
  Lines left;
  Lines right;
  HeadShape shape;

  std::int64_t copyFloats() const { return left.copyFloats() + right.copyFloats(); }

  // Head `head`'s operands, dense: where they lie, or copied into `copies`.
  std::pair<const float*, const float*> of(std::int64_t head, float* copies) const {
    return {left.denseAt(head, copies), right.denseAt(head, copies + left.copyFloats())};
  }
};

// The operands of `a @ b` head by head, for float heads `a` [batch, heads, rows, inner] and
// `b` [batch, heads, inner, columns] that the separate product would not take a few rows at a
// time.
std::optional<HeadOperands> headOperands(const at::Tensor& a, const at::Tensor& b) {
  const auto floats = [](const at::Tensor& x) {
    return x.scalar_type() == at::kFloat && x.layout() == at::kStrided && x.dim() == 4 &&
           !x.requires_grad() && x.numel() > 0;
  };
  if (!floats(a) || !floats(b) || a.size(0) != b.size(0) || a.size(1) != b.size(1) ||
      a.size(3) != b.size(2) || takesFewRowsMatmul(a, b)) {
    return std::nullopt;
  }
  std::optional<Lines> left = linesOf(a, false);
  std::optional<Lines> right = linesOf(b, true);
  if (!left || !right) return std::nullopt;
  const HeadShape shape{a.size(2), a.size(3), b.size(3), right->byColumns};
  return HeadOperands{std::move(*left), std::move(*right), shape};
}

// The one-thread kernel for `shape`, where the library has a blocked one (as the separate
// products take).
std::shared_ptr<const HeadKernel> blockedKernel(const HeadShape& shape) {
  const ScopedThreadCount one(1);
  std::shared_ptr<const HeadKernel> kernel = headKernels().get(shape);
  return kernel->blocked ? kernel : nullptr;
}

// `shape`'s product of `x` by `y` into `out`, on this thread.
void multiply(const HeadKernel& kernel, const HeadShape& shape, const float* x, const float* y, float* out,
              dnnl::stream& stream, float* scratch) {
  kernel.kernel.run({{DNNL_ARG_SRC, dnnl::memory(shape.left(), cpuEngine(), const_cast<float*>(x))},
                     {DNNL_ARG_WEIGHTS, dnnl::memory(shape.right(), cpuEngine(), const_cast<float*>(y))},
                     {DNNL_ARG_DST, dnnl::memory(shape.result(), cpuEngine(), out)}},
                    stream, scratch);
}

// The shift reads few of the position scores: rows [first, first + rows) read the columns
// [frames - first - rows, 2 frames - 1 - first), frames + rows - 1 of the 2 frames - 1. Blocks
// of rows multiply only those, a little over half the product's work, where the positions'
// lines are their columns (a block's columns then lie together).
constexpr std::int64_t kBandRows = 32;

// The product of a block of `rows` rows of the position queries by the positions it reads.
struct Band {
  HeadShape shape;
  std::shared_ptr<const HeadKernel> kernel;
};

// The bands of `position`'s products for `frames` frames: of kBandRows rows and of the rows
// left after the last of those (none when there are none left); none where the positions'
// lines are their rows or the library has no blocked kernel for a band.
std::optional<std::array<std::optional<Band>, 2>> bandsOf(const HeadOperands& position, std::int64_t frames) {
  if (!position.right.byColumns) return std::nullopt;
  std::array<std::optional<Band>, 2> bands;
  for (const std::int64_t rows : {std::min(kBandRows, frames), frames % kBandRows}) {
    if (rows == 0 || (bands[0] && bands[0]->shape.rows == rows)) continue;
    const HeadShape shape{rows, position.shape.inner, frames + rows - 1, true};
    std::shared_ptr<const HeadKernel> kernel = blockedKernel(shape);
    if (!kernel) return std::nullopt;
    bands[bands[0] ? 1 : 0] = Band{shape, std::move(kernel)};
  }
  return bands;
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def(
      "relative_position_scores(Tensor content_queries, Tensor keys, Tensor position_queries, Tensor "
      "positions, "
      "int[] first_shape, int[] second_shape, int? end, int middle_dim, int last_dim) -> Tensor",
      &relativePositionScores);
}

bool isKind(const torch::jit::Node& node, const char* name) {
  return node.kind() == c10::Symbol::fromQualString(name);
}

// The product of ours `value` comes from when nothing else reads it.
torch::jit::Node* onlyUseOfProduct(torch::jit::Value* value) {
  torch::jit::Node* node = value->node();
  return isKind(*node, "quedra::matmul") && value->uses().size() == 1 ? node : nullptr;
}

}  // namespace

at::Tensor relativePositionScores(const at::Tensor& contentQueries, const at::Tensor& keys,
                                  const at::Tensor& positionQueries, const at::Tensor& positions,
                                  at::IntArrayRef firstShape, at::IntArrayRef secondShape,
                                  c10::optional<std::int64_t> end, std::int64_t middleDim,
                                  std::int64_t lastDim) {
  const auto separately = [&] {
    return relativeShiftAdd(floatMatmul(contentQueries, keys), floatMatmul(positionQueries, positions),
                            firstShape, secondShape, end, middleDim, lastDim);
  };
  const std::optional<HeadOperands> content = headOperands(contentQueries, keys);
  const std::optional<HeadOperands> position =
      content ? headOperands(positionQueries, positions) : std::nullopt;
  if (!position) return separately();
  const std::int64_t frames = content->shape.rows;
  const std::int64_t width = position->shape.columns;
  const std::vector<std::int64_t> scoresSizes{contentQueries.size(0), contentQueries.size(1), frames,
                                              content->shape.columns};
  const std::vector<std::int64_t> positionSizes{contentQueries.size(0), contentQueries.size(1),
                                                position->shape.rows, width};
  if (!isRelativeShift(scoresSizes, positionSizes, firstShape, secondShape, end)) return separately();
  const std::shared_ptr<const HeadKernel> contentKernel = blockedKernel(content->shape);
  const std::optional<std::array<std::optional<Band>, 2>> bands = bandsOf(*position, frames);
  if (!contentKernel || !bands) return separately();

  at::Tensor scores = at::empty(scoresSizes, contentQueries.options());
  const auto heads = static_cast<std::int64_t>(content->left.starts.size());
  const std::int64_t inner = content->shape.inner;
  const std::int64_t threads = threadsForPieces(heads, frames * inner * 2 * frames);
  // Each thread's stream and memory, made here (the operator threads allocate none: each
  // would take a heap of the C library's of its own): the copies of a head's operands (one
  // product's at a time), a band's position scores, and the kernels' scratch memory, all in
  // whole cache lines.
  const std::int64_t copies = std::max(content->copyFloats(), position->copyFloats());
  const std::int64_t bandFloats = (kBandRows * (frames + kBandRows - 1) + 15) / 16 * 16;
  std::int64_t scratch = scratchFloatsOf(*contentKernel);
  for (const std::optional<Band>& band : *bands) {
    if (band) scratch = std::max(scratch, scratchFloatsOf(*band->kernel));
  }
  const std::int64_t perThread = copies + bandFloats + scratch;
  std::vector<dnnl::stream> streams;
  for (std::int64_t thread = 0; thread < threads; ++thread) streams.emplace_back(cpuEngine());
  const at::Tensor memory = at::empty({threads * perThread}, contentQueries.options());
  float* out = scores.data_ptr<float>();
  takePieces(heads, threads, [&](std::int64_t head, std::int64_t thread) {
    // One thread for the library, which would otherwise spread a product run outside a
    // parallel region (a team of one) over the calling thread's count.
    const ScopedThreadCount one(1);
    float* own = memory.data_ptr<float>() + thread * perThread;
    float* headScores = out + head * frames * frames;
    float* bandScores = own + copies;
    float* headScratch = bandScores + bandFloats;
    const auto [queries, keyLines] = content->of(head, own);
    multiply(*contentKernel, content->shape, queries, keyLines, headScores, streams[thread], headScratch);
    const auto [positionQueriesOfHead, positionLines] = position->of(head, own);
    for (std::int64_t first = 0; first < frames; first += kBandRows) {
      const Band& band = (*bands)[first + kBandRows <= frames || !(*bands)[1] ? 0 : 1].value();
      const std::int64_t rows = band.shape.rows;
      const std::int64_t width = band.shape.columns;
      multiply(*band.kernel, band.shape, positionQueriesOfHead + first * inner,
               positionLines + (frames - first - rows) * inner, bandScores, streams[thread], headScratch);
      // Row i's score for frame j gains the position score at column frames - 1 - i + j,
      // here first + rows - 1 - i + j of the band's.
      for (std::int64_t row = first; row < first + rows; ++row) {
        float* to = headScores + row * frames;
        const float* from = bandScores + (row - first) * width + first + rows - 1 - row;
        for (std::int64_t j = 0; j < frames; ++j) to[j] = to[j] + from[j];
      }
    }
  });
  return scores;
}

int useRelativePositionScores(torch::jit::Graph& graph) {
  int replaced = 0;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    if (!isKind(node, "quedra::relative_shift_add") || node.inputs().size() != 7) return;
    torch::jit::Node* content = onlyUseOfProduct(node.input(0));
    torch::jit::Node* position = onlyUseOfProduct(node.input(1));
    if (!content || !position) return;
    replaceWithCall(graph, node, "quedra::relative_position_scores",
                    {content->input(0), content->input(1), position->input(0), position->input(1),
                     node.input(2), node.input(3), node.input(4), node.input(5), node.input(6)});
    ++replaced;
  });
  if (replaced > 0) torch::jit::EliminateDeadCode(graph.block());
  return replaced;
}

}  // namespace platform::detail
