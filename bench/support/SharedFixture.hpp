// A benchmark program's one fixture, made at its first use and shared by its benchmarks, so
// that what it writes or serves is made once however many run.
#pragma once

namespace quedra::bench {

template <typename Fixture>
Fixture& sharedFixture() {
  static Fixture instance;
  return instance;
}

}  // namespace quedra::bench
