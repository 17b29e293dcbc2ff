// The number of this process's threads, for tests of threads that end on their own.
#pragma once

namespace testing_support {

// This process's threads now.
int processThreadCount();

// Waits until this process has at most `most` threads and returns how many it has then; gives
// up after a minute (the threads stayed) and returns the count it sees.
int threadCountSettlingTo(int most);

}  // namespace testing_support
