#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/core/UserDefaults.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace platform {
namespace {

using testing_support::TemporaryDirectory;

TEST(UserDefaultsTest, TypedValuesSurviveAReopen) {
  TemporaryDirectory folder;
  const auto file = folder / "Quedra" / "defaults.json";
  {
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.set("flag", true));
    defaults.set("count", std::int64_t{40});
    defaults.set("ratio", 0.25);
    defaults.set("model", "parakeet-tdt-0.6b-v3");
    defaults.setData("shortcut", std::string("{\"keyCode\":49}\0\xff", 16));
    defaults.set("nested", DefaultsDictionary{{"inner", DefaultsValue(std::int64_t{7})}});
  }
  UserDefaults reopened(file);
  EXPECT_EQ(reopened.boolean("flag"), true);
  EXPECT_EQ(reopened.integer("count"), 40);
  EXPECT_EQ(reopened.real("ratio"), 0.25);
  EXPECT_EQ(reopened.string("model"), "parakeet-tdt-0.6b-v3");
  EXPECT_EQ(reopened.data("shortcut"), std::string("{\"keyCode\":49}\0\xff", 16));
  ASSERT_TRUE(reopened.dictionary("nested"));
  EXPECT_EQ(reopened.dictionary("nested")->at("inner"), DefaultsValue(std::int64_t{7}));
  EXPECT_EQ(testing_support::permissionsOf(file), 0600u);
  EXPECT_EQ(testing_support::permissionsOf(file.parent_path()), 0700u);
}

TEST(UserDefaultsTest, AValueOfAnotherTypeReadsAsAbsent) {
  TemporaryDirectory folder;
  UserDefaults defaults(folder / "defaults.json");
  defaults.set("count", std::int64_t{3});
  defaults.set("model", "x");
  EXPECT_FALSE(defaults.boolean("count"));
  EXPECT_FALSE(defaults.real("count"));
  EXPECT_FALSE(defaults.string("count"));
  EXPECT_FALSE(defaults.data("model"));
  EXPECT_FALSE(defaults.integer("missing"));
}

TEST(UserDefaultsTest, RemoveForgetsTheKeyAcrossAReopen) {
  TemporaryDirectory folder;
  const auto file = folder / "defaults.json";
  {
    UserDefaults defaults(file);
    defaults.set("a", true);
    defaults.set("b", false);
    defaults.remove("a");
  }
  UserDefaults reopened(file);
  EXPECT_FALSE(reopened.boolean("a"));
  EXPECT_EQ(reopened.boolean("b"), false);
}

TEST(UserDefaultsTest, ADamagedFileIsKeptAsideAndTheSettingsStartEmpty) {
  for (const std::string& damaged :
       {std::string("{not json"), std::string("[1,2]"), std::string("{\"model\": \"untagged\"}"),
        std::string("{\"shortcut\": {\"data\": \"***\"}}")}) {
    TemporaryDirectory folder;
    const auto file = folder / "defaults.json";
    testing_support::writeFile(file, damaged);
    testing_support::LogCapture log;

    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.value("model")) << damaged;
    EXPECT_EQ(log.messages("defaults").size(), 1u) << damaged;

    defaults.set("model", "new");
    std::vector<std::string> asideContents;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      if (entry.path().filename().string().starts_with("defaults.json.damaged-")) {
        asideContents.push_back(testing_support::readFile(entry.path()));
      }
    }
    EXPECT_EQ(asideContents, std::vector<std::string>{damaged});
    EXPECT_EQ(UserDefaults(file).string("model"), "new");
  }
}

TEST(UserDefaultsTest, AFailedWriteKeepsTheValueForThisRunAndLogs) {
  TemporaryDirectory folder;
  testing_support::writeFile(folder / "blocker", "a file where a folder should be");
  testing_support::LogCapture log;
  UserDefaults defaults(folder / "blocker" / "defaults.json");
  EXPECT_FALSE(defaults.set("model", "kept"));
  EXPECT_EQ(defaults.string("model"), "kept");
  EXPECT_EQ(log.messages("defaults").size(), 1u);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(UserDefaultsTest, AnUnreadableFileIsNeverReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  testing_support::TemporaryDirectory folder;
  const auto file = folder / "defaults.json";
  testing_support::writeFile(file, "{\"model\": {\"string\": \"mine\"}}");
  std::filesystem::permissions(file, std::filesystem::perms::none);
  testing_support::LogCapture log;
  UserDefaults defaults(file);
  EXPECT_FALSE(defaults.set("model", "other"));
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  EXPECT_EQ(testing_support::readFile(file), "{\"model\": {\"string\": \"mine\"}}");
}

}  // namespace
}  // namespace platform
