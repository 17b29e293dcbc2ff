/*
 * Exercises the small building blocks of the core: the error type, the value locks, the weak
 * wrapper, the early-stop flags and the logger. Most tests create their own object and look at it
 * directly. The logging tests instead go through the static Logging interface, whose level carries
 * over from one call to the next, so those that depend on a level set it first and then read the
 * captured lines.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Tallow/core/EarlyStopActor.hpp"
#include "Tallow/core/Logging.hpp"
#include "Tallow/core/PropertyLock.hpp"
#include "Tallow/core/Protected.hpp"
#include "Tallow/core/TallowError.hpp"
#include "Tallow/core/UnfairLock.hpp"
#include "Tallow/core/WeakSendableWrapper.hpp"
#include "tests/Tallow/LogLinesTest.hpp"

namespace tallow {
namespace {

TEST(TallowErrorTest, DescriptionIsTheMessageUnchanged) {
  EXPECT_EQ(TallowError::invalidConfiguration("Cannot load in state: Loaded").errorDescription(),
            "Cannot load in state: Loaded");
  EXPECT_EQ(TallowError::invalidConfiguration("").errorDescription(), "");
}

struct Result {
  PropertyLock<std::string> text;
  PropertyLock<std::vector<int>> tokens;
};
// The locks themselves are passed, not their values, so the JSON library has to find
// PropertyLock's own conversion.
void to_json(nlohmann::json& json, const Result& r) { json = {{"text", r.text}, {"tokens", r.tokens}}; }
void from_json(const nlohmann::json& json, Result& r) {
  r.text = json.at("text").get<PropertyLock<std::string>>();
  r.tokens = json.at("tokens").get<PropertyLock<std::vector<int>>>();
}

TEST(PropertyLockTest, EncodesAsTheBareValueAndDecodesBack) {
  Result result{PropertyLock<std::string>("hello"), PropertyLock<std::vector<int>>({1, 2})};
  const nlohmann::json json = result;
  EXPECT_EQ(json, nlohmann::json::parse(R"({"text":"hello","tokens":[1,2]})"));
  const auto back = json.get<Result>();
  EXPECT_EQ(back.text.wrappedValue(), "hello");
  EXPECT_EQ(back.tokens.wrappedValue(), (std::vector<int>{1, 2}));
  // A number cannot become a string, and the library's type error must come through the lock's
  // conversion.
  EXPECT_THROW(nlohmann::json(5).get<PropertyLock<std::string>>(), nlohmann::json::exception);
}

TEST(PropertyLockTest, CopiesAreIndependentWhileProtectedCopiesShare) {
  PropertyLock<int> a(1);
  // b gets a value of its own here, so writing 2 to it leaves a at 1. The Protected copy below
  // refers to the same value as its source, so adding 41 through q makes p read 1 + 41 = 42.
  PropertyLock<int> b = a;
  b.setWrappedValue(2);
  EXPECT_EQ(a.wrappedValue(), 1);

  Protected<int> p(1);
  Protected<int> q = p;
  q.modify([](int& value) { value += 41; });
  EXPECT_EQ(p.wrappedValue(), 42);
  Protected<std::optional<int>> empty;
  EXPECT_FALSE(empty.wrappedValue().has_value());
}

TEST(UnfairLockTest, ThrowingBodyLeavesTheLockFree) {
  UnfairLock lock;
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void.
  EXPECT_THROW(lock.withLock([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  // This second call can take the lock only if the throw above released it.
  EXPECT_EQ(lock.withLock([] { return 7; }), 7);
}

TEST(WeakSendableWrapperTest, ReadsNothingOnceTheObjectIsGone) {
  auto object = std::make_shared<int>(3);
  WeakSendableWrapper<int> wrapper(object);
  EXPECT_EQ(*wrapper.value(), 3);
  // Drops the only owner. The wrapper must not have kept the object alive.
  object.reset();
  EXPECT_EQ(wrapper.value(), nullptr);
}

TEST(EarlyStopActorTest, FlagsPerKeyAndRemoval) {
  EarlyStopActor actor;
  const auto k = platform::Uuid::random();
  const auto other = platform::Uuid::random();
  EXPECT_FALSE(actor.get(k));
  actor.set(true, k);
  EXPECT_TRUE(actor.get(k));
  EXPECT_FALSE(actor.get(other));
  // remove hands back the flag it took out, so a second removal gives nothing rather than false.
  // get, by contrast, reads an unknown key as false.
  EXPECT_EQ(actor.remove(k), std::optional<bool>(true));
  EXPECT_EQ(actor.remove(k), std::nullopt);
}

class LoggingTest : public tallow::testing::LogLinesTest {};

TEST_F(LoggingTest, LevelsFilterMessages) {
  Logging::updateLogLevel(Logging::LogLevel::none);
  Logging::error("dropped");
  EXPECT_TRUE(lines.empty());
  // none is a setting that silences everything, not a level to log at, so asking for it gives
  // false.
  EXPECT_FALSE(Logging::shared().isLoggingEnabled(Logging::LogLevel::none));

  Logging::updateLogLevel(Logging::LogLevel::error);
  Logging::debug("d");
  Logging::info("i");
  Logging::error("e");
  Logging::shared().log([] { return std::string("f"); }, Logging::LogType::fault);
  // At level error a fault still gets through, but a message of the default type is dropped, which
  // leaves "e" and "f".
  Logging::shared().log([] { return std::string("default"); }, Logging::LogType::defaultType);
  EXPECT_EQ(lines, (std::vector<std::string>{"e", "f"}));
  EXPECT_FALSE(Logging::shared().isLoggingEnabled(Logging::LogLevel::info));
  EXPECT_TRUE(Logging::shared().isLoggingEnabled(Logging::LogLevel::error));
}

TEST_F(LoggingTest, ItemsJoinWithSeparatorAndOptionalTerminator) {
  Logging::updateLogLevel(Logging::LogLevel::debug);
  Logging::debug("a", 1, true);
  EXPECT_EQ(lines.back(), "a 1 true");
  EXPECT_EQ(Logging::joinWith(" ", std::string("\n"), "a", 1, true), "a 1 true\n");
  bool built = false;
  Logging::updateLogLevel(Logging::LogLevel::info);
  // The message is passed as a function so that a filtered one costs nothing to build. At level
  // info the debug call must return without running it.
  Logging::shared().log(
      [&] {
        built = true;
        return std::string();
      },
      Logging::LogType::debug);
  EXPECT_FALSE(built);
}

TEST_F(LoggingTest, LevelsFromRawValuesAndFormattedLines) {
  // Raw values 1 to 4 name levels; the neighbours on both sides give nothing.
  EXPECT_EQ(Logging::levelFromRaw(0), std::nullopt);
  EXPECT_EQ(Logging::levelFromRaw(5), std::nullopt);
  EXPECT_EQ(Logging::levelFromRaw(1), Logging::LogLevel::debug);
  EXPECT_EQ(Logging::levelFromRaw(4), Logging::LogLevel::none);
  // 123456789 / 1048576 is about 117.74, so the megabytes are cut off, not rounded.
  EXPECT_EQ(Logging::memoryLine("Start", 123456789), "Start - Memory usage: 117 MB");
  // The first argument is in seconds and the last in milliseconds: 0.5 s is 500 ms, which is 50 ms
  // for each of 10 runs and 25% of 2000 ms.
  EXPECT_EQ(Logging::formatTimeWithPercentage(0.5, 10, 2000),
            "  500.00 ms /     10 runs (   50.00 ms/run) 25.00%");
  // With no runs the time per run is printed as zero instead of dividing by zero.
  EXPECT_EQ(Logging::formatTimeWithPercentage(0.5, 0, 2000),
            "  500.00 ms /      0 runs (    0.00 ms/run) 25.00%");
  EXPECT_GT(Logging::getMemoryUsage(), 0u);
}

}  // namespace
}  // namespace tallow
