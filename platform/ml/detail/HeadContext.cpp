/*
 * Computes attention's weights times values and puts each head's rows straight into the joined
 * result, in place of a product, a transpose and a reshape. useHeadContext looks for that chain
 * ending in a reshape, and it matches quedra::matmul, so the float products must already have been
 * routed there. At run time headContext shares the heads among threads, each with its own
 * workspace, and falls back to the three separate steps when the operands, the shape or the kernel
 * do not fit.
 */
#include "platform/ml/detail/HeadContext.hpp"

#include <ATen/ATen.h>
#include <torch/csrc/jit/ir/ir.h>
#include <torch/library.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ml/detail/FloatMatmulKernels.hpp"
#include "platform/ml/detail/GraphRewrite.hpp"
#include "platform/ml/detail/HeadOperands.hpp"
#include "platform/ml/detail/MatrixLibrary.hpp"
#include "platform/ml/detail/OneThreadProduct.hpp"
#include "platform/ml/detail/PiecesOnThreads.hpp"

namespace platform::detail {
namespace {

TORCH_LIBRARY_FRAGMENT(quedra, library) {
  library.def("head_context(Tensor weights, Tensor values, int[] shape) -> Tensor", &headContext);
}

// Whether `transpose` swaps dimensions 1 and 2 (given either way round).
bool swapsHeadsAndRows(const torch::jit::Node& transpose) {
  // Only the non-negative numbering is recognised; a transpose written with negative dimensions is
  // left alone.
  return transpose.inputs().size() == 3 &&
         ((isConstant(transpose.input(1), 1) && isConstant(transpose.input(2), 2)) ||
          (isConstant(transpose.input(1), 2) && isConstant(transpose.input(2), 1)));
}

}  // namespace

at::Tensor headContext(const at::Tensor& weights, const at::Tensor& values, at::IntArrayRef shape) {
  // Gives what the replaced nodes gave, for each case turned down below.
  const auto separately = [&] { return floatMatmul(weights, values).transpose(1, 2).reshape(shape); };
  const std::optional<HeadOperands> operands = HeadOperands::of(weights, values);
  if (!operands || operands->right.byColumns) return separately();
  const std::int64_t batch = weights.size(0);
  const std::int64_t heads = weights.size(1);
  const std::int64_t rows = operands->shape.rows;
  const std::int64_t width = operands->shape.columns;
  // The shape must match number for number, so one with an inferred dimension, such as [1, 10,
  // -1], takes the separate steps.
  if (shape != at::IntArrayRef{batch, rows, heads * width}) return separately();
  const std::shared_ptr<const OneThreadProduct> product = OneThreadProduct::blocked(operands->shape);
  if (!product) return separately();

  at::Tensor context = at::empty({batch, rows, heads * width}, weights.options());
  const std::int64_t threads = threadsForPieces(operands->heads(), rows * operands->shape.inner * width);
  // Each thread's copies of a head's operands, its context and the kernel's scratch memory.
  const std::int64_t copies = operands->copyFloats();
  const std::int64_t headFloats = wholeCacheLines(rows * width);
  // One block per thread, in this order: operand copies, the head's rows, the kernel's scratch.
  // The pointers below are offsets into it, so a change to these sizes must be made there too.
  ThreadWorkspaces workspaces(threads, copies + headFloats + product->scratchFloats());
  float* out = context.data_ptr<float>();
  takePieces(operands->heads(), threads, [&](std::int64_t head, std::int64_t thread) {
    float* own = workspaces.memory(thread);
    float* headRows = own + copies;
    const auto [x, y] = operands->forHead(head, own);
    product->run(x, y, headRows, workspaces.stream(thread), headRows + headFloats);
    // Row r of head h of batch item b goes to columns h · width on of frame r.
    float* to = out + (head / heads) * rows * heads * width + (head % heads) * width;
    for (std::int64_t row = 0; row < rows; ++row) {
      std::memcpy(to + row * heads * width, headRows + row * width, width * sizeof(float));
    }
  });
  return context;
}

int useHeadContext(torch::jit::Graph& graph) {
  return replaceEach(graph, [&](torch::jit::Node& node) {
    static const c10::Symbol reshape = c10::Symbol::fromQualString("aten::reshape");
    // The match runs backwards from the reshape, whose output the new call replaces. The shape is
    // passed on unread, since headContext checks it at each call.
    if (node.kind() != reshape || node.inputs().size() != 2) return false;
    torch::jit::Node* transpose = onlyReadProducer(node.input(0), "aten::transpose");
    if (!transpose || !swapsHeadsAndRows(*transpose)) return false;
    torch::jit::Node* product = onlyReadProducer(transpose->input(0), "quedra::matmul");
    if (!product) return false;
    replaceWithCall(graph, node, "quedra::head_context",
                    {product->input(0), product->input(1), node.input(1)});
    return true;
  });
}

}  // namespace platform::detail
