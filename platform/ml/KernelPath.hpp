// Which kernels the model layer runs on this processor, chosen at run time: the matrix
// library's instruction set for matrix products (int8 and float32) and the widest loops our
// own elementwise, normalization, softmax and quantizing kernels take (512-bit, 256-bit or
// plain). With 256-bit or 512-bit loops, float linear layers take our own product as well.
// Benchmarks print it beside the processor, so a figure always names the path it measured.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class KernelPath { amx, avx512Vnni, avx512, avx2, plain };

struct KernelPaths {
  KernelPath matrices = KernelPath::plain;  // the matrix library's dispatch
  KernelPath vectors = KernelPath::plain;   // our own kernels: AVX-512, AVX2 or plain
  bool bfloat16 = false;                    // the matrix library's native bfloat16 products

  // The processor's name and the paths on one line, e.g. "AMD EPYC; matrix kernels AVX-512
  // VNNI, vector kernels AVX-512, bfloat16 products native".
  std::string describe() const;
};

// The paths taken here (the matrix library is asked once; later calls repeat its answer).
KernelPaths kernelPaths();

// "AMX", "AVX-512 VNNI", "AVX-512", "AVX2" or "plain".
std::string_view kernelPathName(KernelPath path);

// The processor's name as /proc/cpuinfo gives it (processorModel); "unknown processor" without one.
std::string processorName();

}  // namespace platform
