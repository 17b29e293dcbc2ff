/*
 * Reports each passed check on the run's output stream.
 */
#include "Quedra/selftest/harness/SelfTestRun.hpp"

namespace quedra::selftest {

void SelfTestRun::pass(const std::string& line) {
  out << "PASS: " << line << '\n';
  out.flush();
}

}  // namespace quedra::selftest
