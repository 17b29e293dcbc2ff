/*
 * Loads a model's TorchScript archive and copies its tensors and top-level numbers into plain
 * maps, so nothing returned depends on the tensor library. Failures of the load or the copying
 * come out as loadFailed.
 */
#include "platform/ml/ModelTensors.hpp"

#include <torch/script.h>

#include "platform/contract/ConverterContract.hpp"
#include "platform/ml/ModelError.hpp"
#include "platform/ml/detail/ArchiveRecordsCheck.hpp"
#include "platform/ml/detail/LibraryErrorText.hpp"

namespace platform {
namespace {

ModelTensors::Tensor tensorOf(const at::Tensor& tensor) {
  // Making it contiguous lets the values be copied as one run in row-major order, whatever strides
  // the stored tensor had. `dense` must outlive the copy, as `data` points into it.
  const at::Tensor dense = tensor.detach().to(at::kFloat).contiguous();
  const float* data = dense.data_ptr<float>();
  ModelTensors::Tensor read{dense.sizes().vec(), std::vector<float>(data, data + dense.numel()), {}};
  // Float32 rounds a double, so the exact values are kept beside the rounded ones.
  if (tensor.scalar_type() == at::kDouble) {
    const at::Tensor wide = tensor.detach().contiguous();
    read.doubles.assign(wide.data_ptr<double>(), wide.data_ptr<double>() + wide.numel());
  }
  return read;
}

std::string tensorsLoadMessage(const std::exception& error) {
  // The library's own error text carries a C++ backtrace; this takes the message without it.
  const auto* library = dynamic_cast<const c10::Error*>(&error);
  return detail::libraryErrorText(library ? library->what_without_backtrace() : error.what());
}

}  // namespace

ModelTensors ModelTensors::read(const std::filesystem::path& path) {
  const auto archive = path / contract::compiledModel::archive;
  if (!std::filesystem::is_regular_file(archive))
    throw ModelError(ModelError::Kind::modelNotFound, "No compiled model at " + path.string());
  // Runs before the library opens the archive, and outside the try, so its own error reaches the
  // caller unchanged.
  detail::checkArchiveRecords(archive);
  ModelTensors read;
  try {
    const torch::jit::Module module = torch::jit::load(archive.string());
    for (const auto& parameter : module.named_parameters())
      read.tensors[parameter.name] = tensorOf(parameter.value);
    for (const auto& buffer : module.named_buffers()) read.tensors[buffer.name] = tensorOf(buffer.value);
    // `false` keeps to the top module's attributes, where the parameters and buffers above come
    // from submodules too. Integers become doubles, exact up to 2^53.
    for (const auto& attribute : module.named_attributes(false)) {
      if (attribute.value.isDouble()) read.numbers[attribute.name] = attribute.value.toDouble();
      if (attribute.value.isInt())
        read.numbers[attribute.name] = static_cast<double>(attribute.value.toInt());
    }
  } catch (const std::exception& error) {
    throw ModelError(ModelError::Kind::loadFailed,
                     "Cannot load " + archive.string() + ": " + tensorsLoadMessage(error));
  }
  return read;
}

}  // namespace platform
