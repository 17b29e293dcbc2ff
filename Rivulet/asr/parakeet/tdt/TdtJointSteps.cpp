/*
 * Splits a joint model into its two separately callable steps when its description lists both
 * function names. The lookup runs before anything is loaded, so a joint without them costs just
 * two searches and yields an empty pair, which tests false.
 */
#include "Rivulet/asr/parakeet/tdt/TdtJointSteps.hpp"

#include <algorithm>
#include <string>

#include "platform/contract/ConverterContract.hpp"

namespace rivulet {

TdtJointSteps TdtJointSteps::loadBeside(const platform::Model& joint, const std::filesystem::path& folder,
                                        const platform::ModelConfiguration& configuration) {
  const std::string project(platform::contract::parakeet::jointProjectFunction);
  const std::string decide(platform::contract::parakeet::jointDecideFunction);
  const std::vector<std::string>& functions = joint.modelDescription().functions;
  const auto has = [&](const std::string& name) {
    return std::find(functions.begin(), functions.end(), name) != functions.end();
  };
  if (!has(project) || !has(decide)) return {};
  const auto load = [&](const std::string& name) {
    // Works on a copy because the function name differs per step; the caller's configuration keeps
    // its own.
    platform::ModelConfiguration step = configuration;
    step.functionName = name;
    return platform::Model::load(folder, step);
  };
  return {load(project), load(decide)};
}

}  // namespace rivulet
