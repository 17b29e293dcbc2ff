/*
 * Runs built kernels on one shared CPU engine. The short form of run makes a stream and scratch
 * memory for the call, then hands over to the longer one, which executes and waits.
 */
#include "platform/ml/detail/MatrixLibrary.hpp"

#include <omp.h>

namespace platform::detail {

dnnl::engine& cpuEngine() {
  static dnnl::engine engine(dnnl::engine::kind::cpu, 0);
  return engine;
}

int callingThreadCount() { return omp_get_max_threads(); }

dnnl::primitive_attr withCallScratchpad(dnnl::primitive_attr attributes) {
  attributes.set_scratchpad_mode(dnnl::scratchpad_mode::user);
  return attributes;
}

void Kernel::run(std::unordered_map<int, dnnl::memory> arguments) const {
  dnnl::stream stream(cpuEngine());
  const dnnl::memory scratch =
      scratchpad.get_size() > 0 ? dnnl::memory(scratchpad, cpuEngine()) : dnnl::memory();
  // `scratch` owns the buffer and outlives the call, which returns only once the kernel has
  // finished.
  run(std::move(arguments), stream, scratch ? scratch.get_data_handle() : nullptr);
}

void Kernel::run(std::unordered_map<int, dnnl::memory> arguments, dnnl::stream& stream, void* scratch) const {
  if (scratchpad.get_size() > 0)
    arguments.emplace(DNNL_ARG_SCRATCHPAD, dnnl::memory(scratchpad, cpuEngine(), scratch));
  primitive.execute(stream, arguments);
  stream.wait();
}

}  // namespace platform::detail
