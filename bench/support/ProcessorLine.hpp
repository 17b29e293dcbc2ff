// The line every model benchmark prints first: the processor and the kernel paths the model
// layer chose for it at run time, so that each figure names what it was measured on.
#pragma once

#include <cstdio>

#include "platform/ml/KernelPath.hpp"

namespace quedra::bench {

inline void printProcessorLine() {
  std::printf("processor: %s\n", platform::kernelPaths().describe().c_str());
  std::fflush(stdout);
}

}  // namespace quedra::bench
