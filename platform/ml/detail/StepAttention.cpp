#include "platform/ml/detail/StepAttention.hpp"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>
#include <c10/util/Half.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/ml/detail/FewRowsMatmul.hpp"
#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/OperatorTeam.hpp"
#include "platform/ml/detail/SoftmaxKernels.hpp"

namespace platform::detail {
namespace {

bool isDenseMatrix(const at::Tensor& tensor) {
  return (tensor.scalar_type() == at::kFloat || tensor.scalar_type() == at::kHalf) &&
         tensor.layout() == at::kStrided && !tensor.requires_grad() && tensor.is_contiguous() &&
         tensor.numel() > 0;
}

// Whether the heads' kernels take the operands: the products' (takesFewRowsMatmul) for the
// scores and the context, and a mask that adds one value to each column of every row.
bool takesHeads(const at::Tensor& q, const at::Tensor& keys, const at::Tensor& values,
                const c10::optional<at::Tensor>& bias) {
  if (!takesFewRowsMatmul(q, keys) || !isDenseMatrix(values) || values.dim() != keys.dim() ||
      values.sizes().slice(0, values.dim() - 2) != keys.sizes().slice(0, keys.dim() - 2) ||
      values.size(-2) != keys.size(-1)) {
    return false;
  }
  if (!bias) return true;
  return bias->scalar_type() == at::kFloat && bias->layout() == at::kStrided && !bias->requires_grad() &&
         bias->dim() >= 1 && bias->dim() <= q.dim() && bias->size(-1) == keys.size(-1) &&
         bias->numel() == keys.size(-1);
}

// The separate operators the graph held.
std::tuple<at::Tensor, at::Tensor> separately(const at::Tensor& q, const at::Tensor& keys,
                                              const at::Tensor& values,
                                              const c10::optional<at::Tensor>& bias) {
  at::Tensor scores = widenedMatmul(q, keys);
  if (bias) scores = scores + *bias;
  at::Tensor weights = softmaxOfRows(scores, -1, c10::nullopt);
  return {widenedMatmul(weights, values), weights};
}

struct HeadShapes {
  std::int64_t batch;
  std::int64_t rows;
  std::int64_t inner;
  std::int64_t columns;
  std::int64_t width;
};

// The columns up to the last one `bias` leaves open. A decoder step's self-attention masks
// every cache column after its position with -inf: those columns' weights are exactly zero,
// and their terms of the context exact zeros, so they are neither read nor computed. With
// every column masked the row's softmax is NaN, as the separate operators give it.
std::int64_t openColumns(const float* bias, std::int64_t columns) {
  if (!bias) return columns;
  std::int64_t open = columns;
  while (open > 0 && bias[open - 1] == -std::numeric_limits<float>::infinity()) --open;
  return open > 0 ? open : columns;
}

// Each head's scores into `weights`, then its softmax in place, then its context: each pass
// the kernel and the order of the separate operator's. The columns a mask closes at the end
// (openColumns) get weight zero without a pass: the softmax sums element i into lane i mod
// 16 whatever the row's length, and each context value is its terms' fused multiply-adds
// in column order, so leaving out exact zeros leaves the same bits.
template <typename Key, typename Value>
void attendHeads(const float* queries, const Key* keys, const Value* values, const float* bias,
                 const HeadShapes& shape, float* weights, float* context) {
  const Lanes lanes = widestLanes();
  const auto [batch, rows, inner, columns, width] = shape;
  const std::int64_t open = openColumns(bias, columns);
  const std::int64_t grain = leastPiecesPerThread(rows * open * (inner + width));
  at::parallel_for(0, batch, grain, [&](std::int64_t first, std::int64_t end) {
    for (std::int64_t head = first; head < end; ++head) {
      float* scores = weights + head * rows * columns;
      rowsTimesColumns(queries + head * rows * inner, keys + head * inner * columns, scores, rows, inner,
                       columns, 0, open, lanes);
      for (std::int64_t row = 0; row < rows; ++row) {
        float* line = scores + row * columns;
        if (bias) {
          for (std::int64_t column = 0; column < open; ++column) line[column] += bias[column];
        }
        softmaxRows(line, line, 1, open, lanes);
        std::fill(line + open, line + columns, 0.0f);
      }
      if (open == columns) {
        rowsTimesColumns(scores, values + head * columns * width, context + head * rows * width, rows,
                         columns, width, 0, width, lanes);
      } else {
        // The scores' rows are `columns` apart, longer than the `open` terms summed.
        for (std::int64_t row = 0; row < rows; ++row)
          rowsTimesColumns(scores + row * columns, values + head * columns * width,
                           context + (head * rows + row) * width, 1, open, width, 0, width, lanes);
      }
    }
  });
}

template <typename Key>
void attendHeadsWithKeys(const float* queries, const Key* keys, const at::Tensor& values, const float* bias,
                         const HeadShapes& shape, float* weights, float* context) {
  if (values.scalar_type() == at::kHalf) {
    attendHeads(queries, keys, values.data_ptr<c10::Half>(), bias, shape, weights, context);
  } else {
    attendHeads(queries, keys, values.data_ptr<float>(), bias, shape, weights, context);
  }
}

// A product the earlier passes routed to ours (float by float, float by float16 widened).
bool isRoutedProduct(const torch::jit::Node& node) {
  static const c10::Symbol floats = c10::Symbol::fromQualString("quedra::matmul");
  static const c10::Symbol half = c10::Symbol::fromQualString("quedra::matmul_half");
  return (node.kind() == floats || node.kind() == half) && node.inputs().size() == 2;
}

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def("step_attention(Tensor q, Tensor keys, Tensor values, Tensor? bias) -> (Tensor, Tensor)",
              &stepAttention);
}

}  // namespace

std::tuple<at::Tensor, at::Tensor> stepAttention(const at::Tensor& q, const at::Tensor& keys,
                                                 const at::Tensor& values,
                                                 const c10::optional<at::Tensor>& bias) {
  if (!takesHeads(q, keys, values, bias)) return separately(q, keys, values, bias);
  const at::Tensor queries = q.contiguous();
  const at::Tensor mask = bias ? bias->contiguous() : at::Tensor();
  const HeadShapes shape{q.numel() / (q.size(-2) * q.size(-1)), q.size(-2), q.size(-1), keys.size(-1),
                         values.size(-1)};
  std::vector<std::int64_t> sizes(q.sizes().begin(), q.sizes().end());
  sizes.back() = shape.columns;
  at::Tensor weights = at::empty(sizes, q.options());
  sizes.back() = shape.width;
  at::Tensor context = at::empty(sizes, q.options());
  const float* in = queries.data_ptr<float>();
  const float* added = bias ? mask.data_ptr<float>() : nullptr;
  if (keys.scalar_type() == at::kHalf) {
    attendHeadsWithKeys(in, keys.data_ptr<c10::Half>(), values, added, shape, weights.data_ptr<float>(),
                        context.data_ptr<float>());
  } else {
    attendHeadsWithKeys(in, keys.data_ptr<float>(), values, added, shape, weights.data_ptr<float>(),
                        context.data_ptr<float>());
  }
  return {context, weights};
}

int useStepAttention(torch::jit::Graph& graph) {
  static const c10::Symbol softmax = c10::Symbol::fromQualString("aten::softmax");
  static const c10::Symbol add = c10::Symbol::fromQualString("aten::add");
  static const c10::Symbol attend = c10::Symbol::fromQualString("quedra::step_attention");
  // Found first: each fusion destroys nodes after the softmax it starts from.
  std::vector<torch::jit::Node*> softmaxes;
  forEachNode(*graph.block(), [&](torch::jit::Node& node) {
    if (node.kind() == softmax) softmaxes.push_back(&node);
  });
  int routed = 0;
  for (torch::jit::Node* weights : softmaxes) {
    const std::optional<c10::IValue> type =
        weights->inputs().size() == 3 ? constantOf(weights->input(2)) : std::nullopt;
    if (!type || !type->isNone() || !isConstant(weights->input(1), -1) ||
        weights->input(0)->uses().size() != 1) {
      continue;
    }
    // softmax(q @ k) or softmax(q @ k + bias), either way round.
    torch::jit::Node* sum = nullptr;
    torch::jit::Value* bias = nullptr;
    torch::jit::Node* scores = weights->input(0)->node();
    if (scores->kind() == add && scores->inputs().size() == 3 && isConstant(scores->input(2), 1)) {
      sum = scores;
      for (const std::size_t side : {0, 1}) {
        torch::jit::Value* term = sum->input(side);
        if (isRoutedProduct(*term->node()) && term->uses().size() == 1) {
          scores = term->node();
          bias = sum->input(1 - side);
          break;
        }
      }
    }
    if (!isRoutedProduct(*scores)) continue;
    // The context: the product of the weights by the values. Any other use of the weights
    // must come after it, where the fused operator gives them.
    torch::jit::Node* context = nullptr;
    for (const torch::jit::Use& use : weights->output()->uses()) {
      if (isRoutedProduct(*use.user) && use.offset == 0) context = use.user;
    }
    // The fused operator takes the context's place: in another block (a branch's) its weights
    // would not reach the uses outside it.
    if (!context || context->owningBlock() != weights->owningBlock()) continue;
    bool othersAfter = true;
    for (const torch::jit::Use& use : weights->output()->uses())
      othersAfter = othersAfter && (use.user == context || use.user->isAfter(context));
    if (!othersAfter) continue;

    const torch::jit::WithInsertPoint here(context);
    torch::jit::Value* mask = bias ? bias : graph.insertConstant(c10::IValue());
    torch::jit::Node* attention = graph.insertNode(
        graph.create(attend, {scores->input(0), scores->input(1), context->input(1), mask}, 2));
    attention->output(0)->setType(c10::TensorType::get());
    attention->output(1)->setType(c10::TensorType::get());
    context->output()->replaceAllUsesWith(attention->output(0));
    weights->output()->replaceAllUsesWith(attention->output(1));
    context->destroy();
    weights->destroy();
    if (sum) sum->destroy();
    scores->destroy();
    ++routed;
  }
  return routed;
}

}  // namespace platform::detail
