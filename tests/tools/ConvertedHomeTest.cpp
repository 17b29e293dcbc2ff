/*
 * Points XDG_DATA_HOME at the converted home and takes the hub client offline for one test;
 * TearDown must reset the static offline switch, which outlives the fixture.
 */
#include "tests/tools/ConvertedHomeTest.hpp"

#include <cstdlib>

#include "Rivulet/hub/HFClient.hpp"

namespace rivulet::testing {

void ConvertedHomeTest::SetUp() {
  const char* home = std::getenv(homeVariable_);
  ASSERT_NE(home, nullptr) << "the converter fixture sets " << homeVariable_;
  home_ = home;
  environment.set("XDG_DATA_HOME", home);
  HFClient::setOfflineMode(true);
}

void ConvertedHomeTest::TearDown() { HFClient::setOfflineMode(false); }

}  // namespace rivulet::testing
