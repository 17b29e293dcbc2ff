#include "platform/ml/detail/RelativePositionScores.hpp"

#include <ATen/ATen.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/HeadOperands.hpp"
#include "platform/ml/detail/MatrixLibrary.hpp"
#include "platform/ml/detail/OneThreadProduct.hpp"
#include "platform/ml/detail/PiecesOnThreads.hpp"
#include "platform/ml/detail/RelativeShiftAdd.hpp"

namespace platform::detail {
namespace {

// The shift reads few of the position scores: rows [first, first + rows) read the columns
// [frames - first - rows, 2 frames - 1 - first), frames + rows - 1 of the 2 frames - 1. Blocks
// of rows multiply only those, a little over half the product's work, where the positions'
// lines are their columns (a block's columns then lie together).
constexpr std::int64_t kBandRows = 32;

// The product of a block of `rows` rows of the position queries by the positions it reads.
using Band = std::shared_ptr<const OneThreadProduct>;

// The bands of `position`'s products for `frames` frames: of kBandRows rows and of the rows
// left after the last of those (none when there are none left); none where the positions'
// lines are their rows or the library has no blocked kernel for a band.
std::optional<std::array<Band, 2>> bandsOf(const HeadOperands& position, std::int64_t frames) {
  if (!position.right.byColumns) return std::nullopt;
  std::array<Band, 2> bands;
  for (const std::int64_t rows : {std::min(kBandRows, frames), frames % kBandRows}) {
    if (rows == 0 || (bands[0] && bands[0]->shape().rows == rows)) continue;
    Band band = OneThreadProduct::blocked({rows, position.shape.inner, frames + rows - 1, true});
    if (!band) return std::nullopt;
    bands[bands[0] ? 1 : 0] = std::move(band);
  }
  return bands;
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def(
      "relative_position_scores(Tensor content_queries, Tensor keys, Tensor position_queries, "
      "Tensor positions, int[] first_shape, int[] second_shape, int? end, int middle_dim, int last_dim) "
      "-> Tensor",
      &relativePositionScores);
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
  const std::optional<HeadOperands> content = HeadOperands::of(contentQueries, keys);
  const std::optional<HeadOperands> position =
      content ? HeadOperands::of(positionQueries, positions) : std::nullopt;
  if (!position) return separately();
  const std::int64_t frames = content->shape.rows;
  const std::vector<std::int64_t> scoresSizes{contentQueries.size(0), contentQueries.size(1), frames,
                                              content->shape.columns};
  const std::vector<std::int64_t> positionSizes{contentQueries.size(0), contentQueries.size(1),
                                                position->shape.rows, position->shape.columns};
  if (!isRelativeShift(scoresSizes, positionSizes, firstShape, secondShape, end)) return separately();
  const std::shared_ptr<const OneThreadProduct> contentProduct = OneThreadProduct::blocked(content->shape);
  const std::optional<std::array<Band, 2>> bands = bandsOf(*position, frames);
  if (!contentProduct || !bands) return separately();

  at::Tensor scores = at::empty(scoresSizes, contentQueries.options());
  const std::int64_t heads = content->heads();
  const std::int64_t inner = content->shape.inner;
  const std::int64_t threads = threadsForPieces(heads, frames * inner * 2 * frames);
  // Each thread's copies of a head's operands (one product's at a time), a band's position
  // scores and the kernels' scratch memory.
  const std::int64_t copies = std::max(content->copyFloats(), position->copyFloats());
  const std::int64_t bandFloats = wholeCacheLines(kBandRows * (frames + kBandRows - 1));
  std::int64_t scratch = contentProduct->scratchFloats();
  for (const Band& band : *bands) {
    if (band) scratch = std::max(scratch, band->scratchFloats());
  }
  ThreadWorkspaces workspaces(threads, copies + bandFloats + scratch);
  float* out = scores.data_ptr<float>();
  takePieces(heads, threads, [&](std::int64_t head, std::int64_t thread) {
    float* own = workspaces.memory(thread);
    float* headScores = out + head * frames * frames;
    float* bandScores = own + copies;
    float* headScratch = bandScores + bandFloats;
    const auto [queries, keyLines] = content->forHead(head, own);
    contentProduct->run(queries, keyLines, headScores, workspaces.stream(thread), headScratch);
    const auto [positionQueriesOfHead, positionLines] = position->forHead(head, own);
    for (std::int64_t first = 0; first < frames; first += kBandRows) {
      const OneThreadProduct& band = *(*bands)[first + kBandRows <= frames || !(*bands)[1] ? 0 : 1];
      const std::int64_t rows = band.shape().rows;
      const std::int64_t width = band.shape().columns;
      band.run(positionQueriesOfHead + first * inner, positionLines + (frames - first - rows) * inner,
               bandScores, workspaces.stream(thread), headScratch);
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
  return replaceEach(graph, [&](torch::jit::Node& node) {
    static const c10::Symbol shiftAdd = c10::Symbol::fromQualString("quedra::relative_shift_add");
    if (node.kind() != shiftAdd || node.inputs().size() != 7) return false;
    torch::jit::Node* content = onlyReadProducer(node.input(0), "quedra::matmul");
    torch::jit::Node* position = onlyReadProducer(node.input(1), "quedra::matmul");
    if (!content || !position) return false;
    replaceWithCall(graph, node, "quedra::relative_position_scores",
                    {content->input(0), content->input(1), position->input(0), position->input(1),
                     node.input(2), node.input(3), node.input(4), node.input(5), node.input(6)});
    return true;
  });
}

}  // namespace platform::detail
