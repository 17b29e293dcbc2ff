// Where the last model load on this thread spent its time, by step, for the benchmarks that
// time a cached load.
#pragma once

namespace platform {

struct ModelLoadTimes {
  double checkMs = 0;     // the archive's directory and storage records checked
  double archiveMs = 0;   // the archive read into a module by the tensor library
  double prepareMs = 0;   // a model's own constants made once, if it has a preparation function
  double optimizeMs = 0;  // freezing and the graph rewrites onto our kernels
  double packMs = 0;      // the int8 layers packed for this processor
  double trimMs = 0;      // memory freed while loading given back
};

// The steps of the last Model::load that completed on the calling thread.
ModelLoadTimes lastModelLoadTimes();

}  // namespace platform
