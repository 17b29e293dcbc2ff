#include "platform/ml/detail/TiledFloatProduct.hpp"

#include <ATen/ATen.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/ml/KernelPath.hpp"
#include "platform/ml/detail/MatrixLibrary.hpp"
#include "platform/ml/detail/OneThreadProduct.hpp"
#include "platform/ml/detail/PiecesOnThreads.hpp"
#include "platform/ml/detail/ScopedThreadCount.hpp"

namespace platform::detail {
namespace {

using DataType = dnnl::memory::data_type;
using Layout = dnnl::memory::format_tag;

// A tile's rows and outputs at most. On 4 threads of a Zen 3, tiles of 128 × 64 were as fast
// as the library's own threading or faster for a speech window's layers (188 frames, 640 to
// 4096 outputs), a 30 s window's (1500 frames) and a decoder's logits over a few tokens;
// 64 × 128 and 32 × 128 were up to a fifth slower on some of them. The library's 512-bit
// kernels spend a tile's time mostly on its weights (60 rows took nearly as long as 128): on
// 4 threads of a Zen 4 they took 1.2-1.8 times as long on tiles of 64 outputs as of 128 for
// those layers (bench_float_linear), and a fifth less for a small one (97 × 704 → 176).
constexpr std::int64_t kTileRows = 128;

std::int64_t tileOutputs() {
  static const KernelPath path = kernelPaths().matrices;
  static const std::int64_t outputs =
      path == KernelPath::amx || path == KernelPath::avx512Vnni || path == KernelPath::avx512 ? 128 : 64;
  return outputs;
}

// One tile's product: `rows` × `inputs` floats times the transpose of `outputs` weight rows,
// into rows of the result `stride` apart.
struct TileShape {
  std::int64_t rows = 0;
  std::int64_t inputs = 0;
  std::int64_t outputs = 0;
  std::int64_t stride = 0;
  bool bias = false;

  auto operator<=>(const TileShape&) const = default;

  dnnl::memory::desc source() const { return {{rows, inputs}, DataType::f32, Layout::ab}; }
  // The weights as the layer keeps them (outputs × inputs, row by row): no copy.
  dnnl::memory::desc weights() const { return {{inputs, outputs}, DataType::f32, Layout::ba}; }
  dnnl::memory::desc result() const {
    return {{rows, outputs}, DataType::f32, dnnl::memory::dims{stride, 1}};
  }
  dnnl::memory::desc biases() const { return {{1, outputs}, DataType::f32, Layout::ab}; }
};

struct TileProduct {
  Kernel kernel;

  explicit TileProduct(const TileShape& shape) : kernel(Kernel::of<dnnl::matmul>(describe(shape))) {}

  static dnnl::matmul::primitive_desc describe(const TileShape& shape) {
    if (!shape.bias) {
      return {dnnl::matmul::desc(shape.source(), shape.weights(), shape.result()), withCallScratchpad(),
              cpuEngine()};
    }
    return {dnnl::matmul::desc(shape.source(), shape.weights(), shape.biases(), shape.result()),
            withCallScratchpad(), cpuEngine()};
  }
};

KernelCache<TileShape, TileProduct>& tileProducts() {
  static KernelCache<TileShape, TileProduct> cache;
  return cache;
}

}  // namespace

void tiledFloatProduct(const float* x, std::int64_t rows, std::int64_t inputs, const float* weight,
                       std::int64_t outputs, const float* bias, float* y) {
  if (rows <= 0 || outputs <= 0) return;
  const std::int64_t tileWidth = tileOutputs();
  const std::int64_t rowTiles = (rows + kTileRows - 1) / kTileRows;
  const std::int64_t outputTiles = (outputs + tileWidth - 1) / tileWidth;
  const std::int64_t tiles = rowTiles * outputTiles;
  const auto rowsOf = [&](std::int64_t rowTile) { return std::min(kTileRows, rows - rowTile * kTileRows); };
  const auto outputsOf = [&](std::int64_t outputTile) {
    return std::min(tileWidth, outputs - outputTile * tileWidth);
  };
  // The kernels of the (at most four) tile shapes, by whether the tile is in the last row of
  // tiles and in the last column. They are built for one thread, as each runs on one.
  std::array<std::shared_ptr<const TileProduct>, 4> kernels;
  std::int64_t scratchFloats = 0;
  {
    const ScopedThreadCount one(1);
    for (const bool lastRows : {false, true}) {
      for (const bool lastOutputs : {false, true}) {
        const TileShape shape{rowsOf(lastRows ? rowTiles - 1 : 0), inputs,
                              outputsOf(lastOutputs ? outputTiles - 1 : 0), outputs, bias != nullptr};
        auto& kernel = kernels[2 * lastRows + lastOutputs];
        kernel = tileProducts().get(shape);
        scratchFloats = std::max(scratchFloats, scratchFloatsOf(kernel->kernel));
      }
    }
  }
  const std::int64_t threads =
      threadsForPieces(tiles, std::min(rows, kTileRows) * std::min(outputs, tileWidth) * inputs);
  ThreadWorkspaces workspaces(threads, scratchFloats);
  takePieces(tiles, threads, [&](std::int64_t tile, std::int64_t thread) {
    // One thread for the library, which would otherwise spread a tile run outside a parallel
    // region (a team of one) over the calling thread's count.
    const ScopedThreadCount one(1);
    const std::int64_t outputTile = tile / rowTiles;  // a column of tiles reads one block of weights
    const std::int64_t rowTile = tile % rowTiles;
    const std::int64_t firstRow = rowTile * kTileRows;
    const std::int64_t firstOutput = outputTile * tileWidth;
    const TileProduct& product = *kernels[2 * (rowTile == rowTiles - 1) + (outputTile == outputTiles - 1)];
    const TileShape shape{rowsOf(rowTile), inputs, outputsOf(outputTile), outputs, bias != nullptr};
    std::unordered_map<int, dnnl::memory> arguments{
        {DNNL_ARG_SRC, dnnl::memory(shape.source(), cpuEngine(), const_cast<float*>(x + firstRow * inputs))},
        {DNNL_ARG_WEIGHTS,
         dnnl::memory(shape.weights(), cpuEngine(), const_cast<float*>(weight + firstOutput * inputs))},
        {DNNL_ARG_DST, dnnl::memory(shape.result(), cpuEngine(), y + firstRow * outputs + firstOutput)},
    };
    if (bias != nullptr) {
      arguments.emplace(DNNL_ARG_BIAS,
                        dnnl::memory(shape.biases(), cpuEngine(), const_cast<float*>(bias + firstOutput)));
    }
    product.kernel.run(std::move(arguments), workspaces.stream(thread), workspaces.memory(thread));
  });
}

}  // namespace platform::detail
