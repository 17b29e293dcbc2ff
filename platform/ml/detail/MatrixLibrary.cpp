#include "platform/ml/detail/MatrixLibrary.hpp"

namespace platform::detail {

dnnl::engine& cpuEngine() {
  static dnnl::engine engine(dnnl::engine::kind::cpu, 0);
  return engine;
}

}  // namespace platform::detail
