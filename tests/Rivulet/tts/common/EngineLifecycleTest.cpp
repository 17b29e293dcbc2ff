/*
 * Tests the load-once, unload-once state that engines share, then the engines themselves. Fake
 * parts with a counting store show how often a load or unload really happens. The concurrency test
 * orders its threads with promises instead of sleeps, so the load is known to be running when the
 * readers are tried. The last test runs five real managers through one table without loading a
 * model.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Rivulet/tts/brindle/BrindleError.hpp"
#include "Rivulet/tts/brindle/BrindleManager.hpp"
#include "Rivulet/tts/common/EngineLifecycle.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/luxtts/LuxTtsError.hpp"
#include "Rivulet/tts/luxtts/LuxTtsManager.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorManager.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Manager.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Manager.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

// Parts whose store counts its unloads.
struct CountingStore {
  // Lifecycle hands out pointers to const parts, but the store behind the shared_ptr member is not
  // const, so unload() can still be called through them.
  void unload() { ++unloads; }
  std::atomic<int> unloads{0};
};

struct FakeParts {
  std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>();
};

// Offers the same static notInitialized() factory as the engines' errors, which lets it serve as
// the type argument of require().
struct FakeError : std::runtime_error {
  using std::runtime_error::runtime_error;
  static FakeError notInitialized() { return FakeError("fake engine is not initialized"); }
};

using Lifecycle = EngineLifecycle<FakeParts>;

TEST(EngineLifecycleTest, LoadsOnceKeepsWhatItLoadedAndUnloadsItOnCleanup) {
  Lifecycle lifecycle;
  int loads = 0;
  const auto load = [&] {
    ++loads;
    return std::make_shared<const FakeParts>();
  };
  EXPECT_FALSE(lifecycle.isAvailable());
  EXPECT_EQ(lifecycle.loaded(), nullptr);
  EXPECT_THROW(lifecycle.require<FakeError>(), FakeError);

  lifecycle.initialize(load);
  lifecycle.initialize(load);
  EXPECT_EQ(loads, 1);
  ASSERT_TRUE(lifecycle.isAvailable());
  // Holding this pointer keeps the store alive, so its unload count can be read after cleanup()
  // has let go of it.
  const auto parts = lifecycle.require<FakeError>();
  EXPECT_EQ(parts, lifecycle.loaded());

  lifecycle.cleanup();
  EXPECT_FALSE(lifecycle.isAvailable());
  EXPECT_THROW(lifecycle.require<FakeError>(), FakeError);
  EXPECT_EQ(parts->store->unloads, 1);  // the parts a caller still holds outlive the cleanup
  // A second cleanup finds nothing loaded and must not unload the same store again; the count
  // stays 1.
  lifecycle.cleanup();
  EXPECT_EQ(parts->store->unloads, 1);

  lifecycle.initialize(load);  // starts over
  EXPECT_EQ(loads, 2);
  // The old parts are still held here, so the new ones can't reuse their address and the pointer
  // comparison is meaningful.
  EXPECT_NE(lifecycle.loaded(), parts);
}

TEST(EngineLifecycleTest, AFailedLoadLeavesNothingAndTheNextOneStartsOver) {
  Lifecycle lifecycle;
  // The lambda needs its return type written out: a body that only throws would be deduced as
  // returning void.
  EXPECT_THROW(lifecycle.initialize(
                   []() -> std::shared_ptr<const FakeParts> { throw std::runtime_error("download failed"); }),
               std::runtime_error);
  EXPECT_FALSE(lifecycle.isAvailable());
  lifecycle.cleanup();  // nothing to unload
  lifecycle.initialize([] { return std::make_shared<const FakeParts>(); });
  EXPECT_TRUE(lifecycle.isAvailable());
}

// A load in progress holds no lock that readers take, and a second initialization waits for
// it instead of loading again, whichever of them reaches the engine first.
TEST(EngineLifecycleTest, ReadersDoNotWaitForALoadAndOverlappingInitializationsLoadOnce) {
  Lifecycle lifecycle;
  std::atomic<int> loads{0};
  // loading tells the test that the load has begun, and release keeps it from finishing. Both are
  // one-shot: a second run of slowLoad would throw std::future_error at set_value().
  std::promise<void> loading, release;
  const auto slowLoad = [&] {
    ++loads;
    loading.set_value();
    release.get_future().wait();
    return std::make_shared<const FakeParts>();
  };
  std::thread first([&] { lifecycle.initialize(slowLoad); });
  // Past this line the first thread is inside the load and stays there until release is set.
  loading.get_future().wait();

  // Answered at once while the load runs.
  EXPECT_FALSE(lifecycle.isAvailable());
  EXPECT_THROW(lifecycle.require<FakeError>(), FakeError);
  // If cleanup() waited for the load, the test would hang, since release is only set further down.
  // It finds nothing to unload and doesn't cancel the load either: the engine is available at the
  // end after a single load.
  lifecycle.cleanup();

  std::promise<void> secondStarted;
  std::thread second([&] {
    secondStarted.set_value();
    lifecycle.initialize([&] {
      ++loads;
      return std::make_shared<const FakeParts>();
    });
  });
  // This proves only that the thread runs, not that it is already inside initialize(). Either way
  // the count must be 1: it waits for the running load, or arrives later and finds the parts
  // there.
  secondStarted.get_future().wait();
  release.set_value();
  first.join();
  second.join();
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(lifecycle.isAvailable());
}

// Every engine, before initialize() and after a cleanup() that found nothing, is unavailable
// and refuses to speak with its own not-initialized error.
TEST(EngineLifecycleTest, EachEngineRefusesToSpeakUntilInitialized) {
  const testing_support::TemporaryDirectory folder;
  // The file is never created. The expected message therefore also shows that the engine refuses
  // before it needs the clip.
  const std::filesystem::path clip = folder / "missing.wav";
  Supertonic3Manager supertonic(folder.path());
  LuxTtsManager luxTts(folder.path());
  StyleTTS2Manager styleTts2(folder.path(), platform::ComputeUnits::cpuOnly);
  BrindleManager brindle(BrindleVariant::nano, folder.path(), platform::ComputeUnits::cpuOnly);
  ReridaVorManager reridaVor("alba", ReridaVorLanguage::english, folder.path(), ReridaVorPrecision::fp16,
                             ReridaVorModelPlacement::gpu);
  // The sizes match the shapes, 1·50·256 = 12800 and 1·8·16 = 128 values, so the style itself
  // gives no reason for a different error.
  const Supertonic3VoiceStyle style{
      "test", std::vector<float>(50 * 256), {1, 50, 256}, std::vector<float>(8 * 16), {1, 8, 16}};

  // The managers share no interface used here, so each row wraps its calls in functions. They
  // capture the managers by reference, which is sound because the managers are declared first and
  // outlive the table.
  const struct {
    const char* engine;
    std::function<bool()> isAvailable;
    std::function<void()> cleanup;
    std::function<void()> speak;
    std::string message;
  } engines[] = {
      {"Supertonic-3", [&] { return supertonic.isAvailable(); }, [&] { supertonic.cleanup(); },
       [&] { supertonic.synthesize("Hello", "en", style); },
       "Supertonic3 manager has not been initialized. Call initialize() first."},
      {"LuxTTS", [&] { return luxTts.isAvailable(); }, [&] { luxTts.cleanup(); },
       [&] { luxTts.synthesizePhonemes("a", clip, "b"); },
       "LuxTTS is not initialized. Call initialize() first."},
      {"StyleTTS2", [&] { return styleTts2.isAvailable(); }, [&] { styleTts2.cleanup(); },
       [&] { styleTts2.synthesizeIpa("a", clip, 0.3f, 0.7f, 1); },
       "StyleTTS2 manager has not been initialized. Call initialize() first."},
      {"Brindle", [&] { return brindle.isAvailable(); }, [&] { brindle.cleanup(); },
       [&] { brindle.synthesizeIpa("a", 1); },
       "Brindle backend is not initialized; call initialize() first."},
      {"ReridaVOR", [&] { return reridaVor.isAvailable(); }, [&] { reridaVor.cleanup(); },
       [&] { reridaVor.synthesize("Hello"); }, "Model ReridaVOR model not initialized not found"},
  };
  for (const auto& e : engines) {
    // The order matters: the untouched engine is tried first, then the same one after cleanup().
    for (const bool cleanedUp : {false, true}) {
      if (cleanedUp) e.cleanup();
      EXPECT_FALSE(e.isAvailable()) << e.engine;
      try {
        // Only rivulet::Error is caught below; an exception of another type would leave the loop
        // and fail the test.
        e.speak();
        ADD_FAILURE() << e.engine << " spoke uninitialized";
      } catch (const Error& error) {
        EXPECT_EQ(error.what(), e.message) << e.engine << (cleanedUp ? " after cleanup" : "");
      }
    }
  }
}

}  // namespace
}  // namespace rivulet
