/*
 * Checks that diagnosing a failed load while offline adds no log record and asks the hub for no
 * listing.
 */
#include <gtest/gtest.h>

#include "Rivulet/hub/LoadFailureDiagnosis.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"

namespace rivulet {
namespace {

TEST(LoadFailureDiagnosisTest, OfflineItNeitherLogsNorAsksTheHub) {
  testing::HubTestEnvironment env;
  const auto models = env.folder / "models";
  testing::OfflineGuard offline;
  // Counted just before the call, so records from the setup do not matter.
  const auto before = env.logs.records().size();
  LoadFailureDiagnosis::log(Repo::parakeetV3, models, {"Decoder.mlmodelc"});
  EXPECT_EQ(env.logs.records().size(), before);
  EXPECT_EQ(env.hub.listingRequestCount(), 0u);
}

}  // namespace
}  // namespace rivulet
