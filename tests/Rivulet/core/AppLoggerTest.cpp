/*
 * Checks how AppLogger turns calls into log records and which subsystem and category those records
 * carry. Messages are read back through LogCapture, and StderrCapture shows what reaches standard
 * error. The default subsystem is state shared by the whole process, so the tests that change it
 * set it back to "com.rivuletlabs", which other expectations here rely on.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace rivulet {
namespace {

using testing_support::LogCapture;
using testing_support::StderrCapture;

TEST(AppLoggerTest, LevelsHaveRawValuesAndWords) {
  const char* words[] = {"DEBUG", "INFO", "NOTICE", "WARN", "ERROR", "FAULT"};
  for (int raw = 0; raw <= 5; ++raw) {
    ASSERT_TRUE(AppLogger::levelFromRawValue(raw));
    EXPECT_EQ(static_cast<int>(*AppLogger::levelFromRawValue(raw)), raw);
    EXPECT_EQ(AppLogger::levelWord(*AppLogger::levelFromRawValue(raw)), words[raw]);
  }
  // 0 to 5 are the valid raw values; the neighbours on both sides give an empty optional.
  EXPECT_FALSE(AppLogger::levelFromRawValue(6));
  EXPECT_FALSE(AppLogger::levelFromRawValue(-1));
}

// Standard error is the process log's to use (when QUEDRA_LOG_LEVEL asks): a warning of the
// package, such as a download's retry, writes nothing there by itself.
TEST(AppLoggerTest, EveryMessageReachesTheLogAndNoneReachesStandardErrorByItself) {
  // Both captures must stand before the first message, since the record count and the empty echo
  // cover the whole sequence.
  LogCapture log;
  StderrCapture echo;
  const AppLogger logger("LS-EEND Model");
  logger.debug("d");
  logger.info("i");
  logger.notice("n");
  logger.warning("careful");
  logger.error("");
  logger.fault("broken");

  const auto records = log.records();
  ASSERT_EQ(records.size(), 6u);
  // Six logger methods map to five platform levels: warning is recorded as error, so "careful" and
  // the empty message share a level.
  const platform::LogLevel expected[] = {platform::LogLevel::debug,  platform::LogLevel::info,
                                         platform::LogLevel::notice, platform::LogLevel::error,
                                         platform::LogLevel::error,  platform::LogLevel::fault};
  const char* messages[] = {"d", "i", "n", "careful", "", "broken"};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].subsystem, "com.rivuletlabs");
    EXPECT_EQ(records[i].category, "LS-EEND Model");
    EXPECT_EQ(records[i].level, expected[i]) << i;
    EXPECT_EQ(records[i].message, messages[i]) << i;
  }
  EXPECT_EQ(echo.text(), "");
}

TEST(AppLoggerTest, ALoggerKeepsTheSubsystemItWasBuiltWith) {
  // The subsystem is taken at construction, so changing the default afterwards leaves this logger
  // alone.
  const AppLogger before("ASR");
  AppLogger::setDefaultSubsystem("org.example.host");
  const AppLogger after("ASR");
  AppLogger::setDefaultSubsystem("com.rivuletlabs");
  EXPECT_EQ(before.subsystem(), "com.rivuletlabs");
  EXPECT_EQ(after.subsystem(), "org.example.host");
  EXPECT_EQ(AppLogger("com.rivulet.tts", "G2PModel").subsystem(), "com.rivulet.tts");
}

// Callers on several threads asking for one category get one logger, built with the subsystem
// of its first use and keeping it, as a function-local logger did.
TEST(AppLoggerTest, TheSharedLoggerIsOnePerCategoryForEveryThread) {
  AppLogger::setDefaultSubsystem("org.example.first");
  // The first use has to happen while the default is "org.example.first"; the check on
  // first->subsystem() below depends on this order.
  const AppLogger* first = &AppLogger::shared("Shared Probe");
  AppLogger::setDefaultSubsystem("com.rivuletlabs");
  // Sized before the threads start, so each thread writes its own element and nothing reallocates
  // under the captured reference.
  std::vector<const AppLogger*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back(
        [&seen, i] { seen[i] = &AppLogger::shared(i % 2 == 0 ? "Shared Probe" : "Shared Probe Other"); });
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], i % 2 == 0 ? first : &AppLogger::shared("Shared Probe Other")) << i;
  EXPECT_NE(first, &AppLogger::shared("Shared Probe Other"));
  EXPECT_EQ(first->subsystem(), "org.example.first");
  EXPECT_EQ(first->category(), "Shared Probe");
  // This category was first asked for by the threads, after the default had been set back.
  EXPECT_EQ(AppLogger::shared("Shared Probe Other").subsystem(), "com.rivuletlabs");

  LogCapture log;
  AppLogger::shared("Shared Probe").info("hello");
  const auto records = log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].category, "Shared Probe");
  EXPECT_EQ(records[0].message, "hello");
}

}  // namespace
}  // namespace rivulet
