// The child side of the instance-lock check: with "--ownership-probe <lock-path>
// [hold-seconds]" on the command line the process claims that lock, reports the outcome
// on standard output and exits.
#pragma once

#include <string>
#include <vector>

namespace quedra {

// Returns at once without "--ownership-probe" in `arguments`. Otherwise never returns: it
// prints "acquired" (then holds the lock for the hold time, or until its standard input
// closes when that is a pipe), "already-owned" or
// "unavailable: <message>" and exits with status 0; a missing path, or a hold time that is
// no plain decimal number ("inf" and "nan" are none) or is over a day, is a usage error
// (status 2) reported before the lock is touched.
void runOwnershipProbeIfRequested(const std::vector<std::string>& arguments);

}  // namespace quedra
