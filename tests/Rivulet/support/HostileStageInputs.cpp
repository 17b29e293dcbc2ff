/*
 * Runs every stage against every hostile set of input names and checks both that loading fails and
 * how the error reads. Each case goes through the same order: write a good set, spoil one stage's
 * declaration, load. A failed expectation is recorded and the loop goes on, but an exception of
 * another type leaves the function.
 */
#include "tests/Rivulet/support/HostileStageInputs.hpp"

#include <gtest/gtest.h>

#include "platform/ml/ModelError.hpp"
#include "tests/support/ml/HostileInputNames.hpp"

namespace rivulet::testing {

void expectHostileInputsRefused(const std::filesystem::path& directory,
                                std::initializer_list<FedStage> stages, const std::string& family,
                                const std::function<void(const std::filesystem::path&)>& writeSet,
                                const std::function<void(const std::filesystem::path&)>& load) {
  for (const auto& [stage, fed] : stages) {
    for (const auto& hostile : testing_support::hostileInputNames(fed)) {
      SCOPED_TRACE(std::string(stage) + " " + hostile.name);
      // Stage and case name together give each case its own folder, so no spoiled declaration
      // carries over.
      const auto folder = directory / (std::string(stage) + hostile.name);
      writeSet(folder);
      // Must follow writeSet, which creates the model whose declaration is replaced here.
      testing_support::declareInputs(folder / (std::string(stage) + ".mlmodelc"), hostile.inputs);
      try {
        load(folder);
        ADD_FAILURE() << "loaded";
      } catch (const platform::ModelError& error) {
        const std::string message = error.what();
        EXPECT_EQ(error.kind(), platform::ModelError::Kind::invalidDescription);
        EXPECT_NE(message.find("the " + family + " model " + std::string(stage)), std::string::npos)
            << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        EXPECT_LT(message.size(), 300u) << message;
      }
    }
  }
}

}  // namespace rivulet::testing
