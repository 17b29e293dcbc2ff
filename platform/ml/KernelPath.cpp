#include "platform/ml/KernelPath.hpp"

#include <dnnl.hpp>

#include "platform/core/ProcessorCores.hpp"
#include "platform/ml/detail/ExponentialKernels.hpp"

namespace platform {
namespace {

bool includes(dnnl::cpu_isa isa, dnnl::cpu_isa level) {
  return (static_cast<unsigned>(isa) & static_cast<unsigned>(level)) == static_cast<unsigned>(level);
}

// The library's instruction sets nest (each includes the ones below it), so the first
// match from the top names the widest one it dispatches to.
KernelPath pathOf(dnnl::cpu_isa isa) {
  const auto has = [isa](dnnl::cpu_isa level) { return includes(isa, level); };
  if (has(dnnl::cpu_isa::avx512_core_amx)) return KernelPath::amx;
  if (has(dnnl::cpu_isa::avx512_core_vnni)) return KernelPath::avx512Vnni;
  if (has(dnnl::cpu_isa::avx512_core)) return KernelPath::avx512;
  if (has(dnnl::cpu_isa::avx2)) return KernelPath::avx2;
  return KernelPath::plain;
}

KernelPath vectorPath() {
  switch (detail::widestLanes()) {
    case detail::Lanes::sixteen:
      return KernelPath::avx512;
    case detail::Lanes::eight:
      return KernelPath::avx2;
    case detail::Lanes::one:
      break;
  }
  return KernelPath::plain;
}

}  // namespace

KernelPaths kernelPaths() {
  static const dnnl::cpu_isa isa = dnnl::get_effective_cpu_isa();
  // AMX includes the bfloat16 vector products; without either the library emulates them,
  // slower than float32.
  return {pathOf(isa), vectorPath(), includes(isa, dnnl::cpu_isa::avx512_core_bf16)};
}

std::string_view kernelPathName(KernelPath path) {
  switch (path) {
    case KernelPath::amx:
      return "AMX";
    case KernelPath::avx512Vnni:
      return "AVX-512 VNNI";
    case KernelPath::avx512:
      return "AVX-512";
    case KernelPath::avx2:
      return "AVX2";
    case KernelPath::plain:
      break;
  }
  return "plain";
}

std::string processorName() { return processorModel().value_or("unknown processor"); }

std::string KernelPaths::describe() const {
  return processorName() + "; matrix kernels " + std::string(kernelPathName(matrices)) + ", vector kernels " +
         std::string(kernelPathName(vectors)) + ", bfloat16 products " + (bfloat16 ? "native" : "none");
}

}  // namespace platform
