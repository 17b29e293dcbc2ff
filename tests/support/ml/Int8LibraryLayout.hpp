// The layout the matrix library keeps an int8 layer's weights in for a product of one row
// with a source zero point given at each call, as our int8 layers ask for it, and weights put
// into it by the library's own reorder: what the tests of our kernels and packing on that
// layout compare with.
#pragma once

#include <cstdint>
#include <dnnl.hpp>

#include "platform/ml/detail/MatrixLibrary.hpp"

namespace testing_support {

inline dnnl::memory::desc libraryInt8Layout(std::int64_t inputs, std::int64_t outputs) {
  using DataType = dnnl::memory::data_type;
  using Layout = dnnl::memory::format_tag;
  dnnl::primitive_attr attributes = platform::detail::withCallScratchpad();
  attributes.set_zero_points(DNNL_ARG_SRC, 0, {DNNL_RUNTIME_S32_VAL});
  const dnnl::matmul::primitive_desc product(
      dnnl::matmul::desc(dnnl::memory::desc({1, inputs}, DataType::u8, Layout::ab),
                         dnnl::memory::desc({inputs, outputs}, DataType::s8, Layout::any),
                         dnnl::memory::desc({1, outputs}, DataType::f32, Layout::ab)),
      attributes, platform::detail::cpuEngine());
  return product.weights_desc();
}

// `weights` (outputs × inputs, each output's inputs side by side) in that layout.
inline dnnl::memory inLibraryInt8Layout(std::int64_t inputs, std::int64_t outputs,
                                        const std::int8_t* weights) {
  using namespace platform::detail;
  dnnl::memory plain({{inputs, outputs}, dnnl::memory::data_type::s8, dnnl::memory::format_tag::ba},
                     cpuEngine(), const_cast<std::int8_t*>(weights));
  dnnl::memory blocked(libraryInt8Layout(inputs, outputs), cpuEngine());
  Kernel::of<dnnl::reorder>(dnnl::reorder::primitive_desc(plain, blocked, withCallScratchpad()))
      .run({{DNNL_ARG_FROM, plain}, {DNNL_ARG_TO, blocked}});
  return blocked;
}

}  // namespace testing_support
