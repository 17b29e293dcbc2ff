/*
 * Checks a store of typed settings kept in one JSON file, where each value sits under a tag naming
 * its type. Opening reads the file, set and remove write it at once and return whether that
 * worked, and the typed getters give nothing for a missing key or another type. Many tests open a
 * second store on the same file to see what was really saved. The rest cover damaged, odd and
 * unreadable files, which must cost the user as few settings as possible.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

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
    // The 16 bytes are 14 of text, a zero byte and FF. They are neither a C string nor UTF-8, so
    // data needs an encoding of its own inside JSON.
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
  const auto all = reopened.dictionaryRepresentation();
  EXPECT_EQ(all.size(), 6u);
  EXPECT_EQ(all.at("count"), DefaultsValue(std::int64_t{40}));
  // Both the file and the folder made for it are private to the user.
  EXPECT_EQ(testing_support::permissionsOf(file), 0600u);
  EXPECT_EQ(testing_support::permissionsOf(file.parent_path()), 0700u);
}

// The getters do not convert: the integer 3 is not true, 3.0 or "3", and a text is not taken for
// data. A caller can therefore fall back to its default on an empty result.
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
  // A removed key reads as absent, while b below holds a stored false. The getters return
  // optionals to keep the two apart.
  EXPECT_FALSE(reopened.boolean("a"));
  EXPECT_EQ(reopened.boolean("b"), false);
}

// Only a file that is not a JSON object is moved aside; a member of another form is not
// reason enough (see the next test).
TEST(UserDefaultsTest, ADamagedFileIsKeptAsideAndTheSettingsStartEmpty) {
  // The last row is well-formed JSON, but 1e400 does not fit a double, so it counts as damage too.
  for (const std::string& damaged :
       {std::string("{not json"), std::string("[1,2]"), std::string("\"model\""),
        std::string("{\"model\": {\"string\": \"cut off"), std::string("{\"huge\": {\"double\": 1e400}}")}) {
    // A fresh folder for each row, so that files set aside earlier do not enter the count below.
    TemporaryDirectory folder;
    const auto file = folder / "defaults.json";
    testing_support::writeFile(file, damaged);
    testing_support::LogCapture log;

    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.value("model")) << damaged;
    EXPECT_EQ(log.messages("defaults").size(), 1u) << damaged;

    // Writes a new file under the original name. The copy set aside must come through this
    // unchanged.
    defaults.set("model", "new");
    std::vector<std::string> asideContents;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      if (entry.path().filename().string().starts_with("defaults.json.damaged-")) {
        asideContents.push_back(testing_support::readFile(entry.path()));
      }
    }
    // Comparing the whole list proves two things: exactly one copy was made, and it holds the
    // damaged bytes as they were.
    EXPECT_EQ(asideContents, std::vector<std::string>{damaged});
    // Opened while the first store still exists, so the value must have been saved by set itself
    // and not by the destructor.
    EXPECT_EQ(UserDefaults(file).string("model"), "new");
  }
}

// A damaged file is set aside whole, and every member that still parses alone comes back
// and is written to the new file at once, so a restart keeps it.
TEST(UserDefaultsTest, ADamagedFileKeepsEverySettingThatStillParses) {
  struct Case {
    std::string what;
    std::string contents;
    std::vector<std::string> kept;
  };
  // The expected keys are in alphabetical order, as dictionaryRepresentation yields them, not in
  // file order. In the row with the brace inside a text, a scan that counted that brace would end
  // the value of language too early and lose it and the model after it.
  const std::vector<Case> cases = {
      {"one value that is not JSON",
       "{\"model\": {\"string\": \"mine\"}, \"autoPaste\": {\"bool\": tru}, \"language\": {\"string\": "
       "\"de\"}}",
       {"language", "model"}},
      {"a number past double's range",
       "{\"ratio\": {\"double\": 1e400}, \"model\": {\"string\": \"mine\"}}",
       {"model"}},
      {"cut short inside the last value",
       "{\"model\": {\"string\": \"mine\"},\n \"vocabulary\": {\"data\": \"W3si",
       {"model"}},
      {"cut short after a comma",
       "{\"model\": {\"string\": \"mine\"}, \"language\": {\"string\": \"de\"},",
       {"language", "model"}},
      {"a brace inside a text and a bad key",
       "{\"language\": {\"string\": \"a}b,{\"}, oops: {\"bool\": true}, \"model\": {\"string\": \"mine\"}}",
       {"language", "model"}},
      {"not an object", "[{\"model\": {\"string\": \"mine\"}}]", {}},
  };
  for (const auto& [what, contents, kept] : cases) {
    TemporaryDirectory folder;
    const auto file = folder / "defaults.json";
    testing_support::writeFile(file, contents);
    testing_support::LogCapture log;
    {
      // No setting is changed in this scope, so what the reopened store finds was written while
      // opening.
      UserDefaults defaults(file);
      const auto damaged = defaults.damagedFile();
      ASSERT_TRUE(damaged) << what;
      // The count must match what was really kept, so a member that was dropped may not be
      // included in it.
      EXPECT_EQ(damaged->recoveredSettings, kept.size()) << what;
      EXPECT_TRUE(damaged->aside.filename().string().starts_with("defaults.json.damaged-")) << what;
      EXPECT_EQ(testing_support::readFile(damaged->aside), contents) << what;
      // Told to the user on Home: said in a few words, not in the parser's own text.
      EXPECT_FALSE(damaged->reason.empty()) << what;
      EXPECT_LT(damaged->reason.size(), 40u) << what << ": " << damaged->reason;
      EXPECT_EQ(damaged->reason.find("exception"), std::string::npos) << what << ": " << damaged->reason;
      // Being damaged is not the same as being unwritable: the new file was saved, so no write
      // failure is reported.
      EXPECT_FALSE(defaults.writeFailure()) << what;
    }
    UserDefaults reopened(file);  // the restart reads the new file, which is not damaged
    EXPECT_FALSE(reopened.damagedFile()) << what;
    std::vector<std::string> keys;
    for (const auto& [key, value] : reopened.dictionaryRepresentation()) keys.push_back(key);
    EXPECT_EQ(keys, kept) << what;
    // In this table each row that keeps anything keeps the model, so its value can be checked for
    // all of them.
    if (!kept.empty()) {
      EXPECT_EQ(reopened.string("model"), "mine") << what;
    }
  }
}

// A member that is not a typed value (as a hand edit may leave it) is ignored alone: the
// other settings load, the file stays as it is, and a later write of another key keeps the
// member as written. Setting or removing its key replaces it.
TEST(UserDefaultsTest, AMemberOfAnotherFormIsIgnoredAloneAndKeptUntilItsKeyChanges) {
  using Json = nlohmann::json;
  for (const std::string& odd : {
           std::string("true"),                                 // untagged, as a hand edit writes it
           std::string("\"untagged\""),                         // untagged text
           std::string("{\"data\": \"***\"}"),                  // not base64
           std::string("{\"colour\": 1}"),                      // an unknown tag
           std::string("{\"bool\": 1}"),                        // a tag and a value that disagree
           std::string("{\"bool\": true, \"string\": \"x\"}"),  // two tags
           std::string("{\"integer\": 18446744073709551615}"),  // past 64 bits
           std::string("{\"integer\": 2.5}"),                   // not whole
           std::string("{\"dictionary\": {\"inner\": 7}}"),     // an untagged value inside
       }) {
    TemporaryDirectory folder;
    const auto file = folder / "defaults.json";
    // The odd member stands under two keys, one in the middle and one at the end. Ordinary
    // settings around the first show that reading goes on past it, and the two keys later take
    // different ways out: one is set, the other removed.
    const std::string written =
        "{\"model\": {\"string\": \"parakeet-tdt-0.6b-v2\"}, \"livePreviewSpike\": " + odd +
        ", \"language\": {\"string\": \"fr\"}, \"other\": " + odd + "}";
    testing_support::writeFile(file, written);
    testing_support::LogCapture log;
    {
      UserDefaults defaults(file);
      EXPECT_EQ(defaults.string("model"), "parakeet-tdt-0.6b-v2") << odd;
      EXPECT_EQ(defaults.string("language"), "fr") << odd;
      EXPECT_FALSE(defaults.value("livePreviewSpike")) << odd;
      EXPECT_FALSE(defaults.boolean("livePreviewSpike")) << odd;
      EXPECT_EQ(log.messages("defaults").size(), 2u) << odd;  // once for each ignored key
      // Opening alone must not rewrite the file, so the bytes are compared exactly.
      EXPECT_EQ(testing_support::readFile(file), written) << odd;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
          << "nothing moved aside";

      // Changing an unrelated key rewrites the whole file, the moment at which ignored members
      // could be lost.
      ASSERT_TRUE(defaults.set("autoPaste", false)) << odd;
      // Compared as parsed JSON, because the rewrite may change spacing and the order of keys but
      // not the values.
      const Json rewritten = Json::parse(testing_support::readFile(file));
      EXPECT_EQ(rewritten.at("livePreviewSpike"), Json::parse(odd)) << odd;
      EXPECT_EQ(rewritten.at("other"), Json::parse(odd)) << odd;

      // A valid value takes the place of the ignored one under the same key.
      ASSERT_TRUE(defaults.set("livePreviewSpike", true)) << odd;
      // The key has no readable value, yet remove must still drop the ignored member from the
      // file.
      ASSERT_TRUE(defaults.remove("other")) << odd;
    }
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.string("model"), "parakeet-tdt-0.6b-v2") << odd;
    EXPECT_EQ(reopened.string("language"), "fr") << odd;
    EXPECT_EQ(reopened.boolean("autoPaste"), false) << odd;
    EXPECT_EQ(reopened.boolean("livePreviewSpike"), true) << odd;
    const Json final = Json::parse(testing_support::readFile(file));
    EXPECT_FALSE(final.contains("other")) << odd;
    // The log has been capturing since before the first opening, so a total that is still 2 means
    // the reopened store logged nothing.
    EXPECT_EQ(log.messages("defaults").size(), 2u) << odd << ": nothing left to ignore after the changes";
  }
}

// Values JSON cannot hold are refused; the stored value and the file stay as they were,
// and later changes are still saved.
TEST(UserDefaultsTest, ValuesJsonCannotHoldAreRefusedAndTheStoreStaysWritable) {
  // In UTF-8 the byte E9 starts a sequence of three bytes, and here nothing follows it.
  const std::string notUtf8 = "caf\xe9";
  // Each kind of bad value appears at the top level and inside a dictionary, and the bad text also
  // as a key. The check must therefore go down into nested values and look at keys as well.
  const std::vector<std::pair<std::string, DefaultsValue>> refused = {
      {"model", std::numeric_limits<double>::quiet_NaN()},
      {"ratio", std::numeric_limits<double>::infinity()},
      {"ratio", -std::numeric_limits<double>::infinity()},
      {"model", notUtf8},
      {notUtf8, "value"},
      {"nested", DefaultsDictionary{{"inner", DefaultsValue(std::numeric_limits<double>::quiet_NaN())}}},
      {"nested", DefaultsDictionary{{notUtf8, DefaultsValue(true)}}},
  };
  for (const auto& [key, value] : refused) {
    TemporaryDirectory folder;
    const auto file = folder / "defaults.json";
    UserDefaults defaults(file);
    ASSERT_TRUE(defaults.set("model", "before"));
    // Taken after the good value is saved, so any write caused by the refused one would show as a
    // difference.
    const std::string saved = testing_support::readFile(file);

    // Refusing must come before the value is stored in memory. Otherwise it would stay there and
    // spoil each later save, since a save writes all settings.
    EXPECT_FALSE(defaults.set(key, value)) << key;
    EXPECT_EQ(defaults.string("model"), "before") << key;
    // The model has its earlier value to fall back on; the other keys were never set and must stay
    // absent.
    if (key != "model") {
      EXPECT_FALSE(defaults.value(key)) << key;
    }
    EXPECT_EQ(testing_support::readFile(file), saved) << key;

    // A good value after the refused one shows that nothing unwritable was left behind.
    EXPECT_TRUE(defaults.set("after", true)) << key;
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.string("model"), "before") << key;
    EXPECT_EQ(reopened.boolean("after"), true) << key;
  }
}

TEST(UserDefaultsTest, IntegersOutOfRangeReadAsAbsentWithoutLosingTheFile) {
  TemporaryDirectory folder;
  const auto file = folder / "defaults.json";
  // The largest and smallest members are the exact limits of 64 signed bits. The unsigned one is
  // 2^64 - 1, which a plain cast would turn into -1, and 2.5 would be cut to 2; both have to read
  // as absent instead.
  testing_support::writeFile(
      file,
      "{\"huge\": {\"integer\": 1e300}, \"unsigned\": {\"integer\": 18446744073709551615},"
      " \"fraction\": {\"integer\": 2.5}, \"largest\": {\"integer\": 9223372036854775807},"
      " \"smallest\": {\"integer\": -9223372036854775808}, \"model\": {\"string\": \"kept\"}}");
  UserDefaults defaults(file);
  EXPECT_FALSE(defaults.integer("huge"));
  EXPECT_FALSE(defaults.integer("unsigned"));
  EXPECT_FALSE(defaults.integer("fraction"));
  EXPECT_EQ(defaults.integer("largest"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(defaults.integer("smallest"), std::numeric_limits<std::int64_t>::min());
  // The bad numbers cost only their own keys, and the text beside them still loads.
  EXPECT_EQ(defaults.string("model"), "kept");
}

// The text is well-formed JSON of about 40,000 nested objects, two for each turn of the first
// loop. Reading it by recursion without a depth limit could exhaust the stack, so depth alone has
// to count as damage.
TEST(UserDefaultsTest, AFileNestedTooDeeplyIsDamagedNotACrash) {
  TemporaryDirectory folder;
  const auto file = folder / "defaults.json";
  std::string deep = "{\"a\": ";
  for (int i = 0; i < 20000; ++i) deep += "{\"dictionary\": {\"a\": ";
  deep += "{\"bool\": true}";
  for (int i = 0; i < 20000; ++i) deep += "}}";
  deep += "}";
  testing_support::writeFile(file, deep);
  testing_support::LogCapture log;
  UserDefaults defaults(file);
  // The member is not recovered on its own either, as it is just as deep as the file.
  EXPECT_FALSE(defaults.value("a"));
  EXPECT_FALSE(std::filesystem::exists(file));  // moved aside
  EXPECT_EQ(log.messages("defaults").size(), 1u);
}

TEST(UserDefaultsTest, TemporariesOfInterruptedSavesAreRemoved) {
  TemporaryDirectory folder;
  const auto file = folder / "defaults.json";
  // A save's temporary is named with a dot, the settings file's name, a unique part and .tmp. The
  // second file differs only in the name, which shows that the match includes it.
  const auto stale = folder / ".defaults.json.0A1B2C3D-0000-4000-8000-000000000000.tmp";
  const auto unrelated = folder / ".other.json.0A1B2C3D-0000-4000-8000-000000000000.tmp";
  testing_support::writeFile(stale, "{\"half");
  testing_support::writeFile(unrelated, "not ours");
  {
    // Opening clears the leftover, although the settings file itself does not exist.
    UserDefaults defaults(file);
    EXPECT_FALSE(std::filesystem::exists(stale));
    // Put back while the store is open, so the removal seen below belongs to set and not to
    // opening.
    testing_support::writeFile(stale, "{\"half");
    EXPECT_TRUE(defaults.set("model", "x"));
    EXPECT_FALSE(std::filesystem::exists(stale));
  }
  EXPECT_TRUE(std::filesystem::exists(unrelated));
}

// Also as root: a folder where the file should be cannot be read, which the settings say
// from the start, and nothing replaces it.
TEST(UserDefaultsTest, AFileThatCannotBeReadSaysSoBeforeAnyWrite) {
  TemporaryDirectory folder;
  const auto file = folder / "defaults.json";
  // The child keeps the folder from being empty, so it cannot be removed or replaced by a simple
  // call.
  std::filesystem::create_directories(file / "inside");
  testing_support::LogCapture log;
  UserDefaults defaults(file);
  // The failure is known right after opening, before set is tried.
  ASSERT_TRUE(defaults.writeFailure());
  EXPECT_TRUE(defaults.writeFailure()->starts_with("cannot read " + file.string()))
      << *defaults.writeFailure();
  // False means not saved, not refused: unlike a value JSON cannot hold, this one stays in memory
  // and can be read until the store goes away.
  EXPECT_FALSE(defaults.set("model", "kept"));
  EXPECT_EQ(defaults.string("model"), "kept");
  EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
  // A file that could not be read is not called damaged, so nothing is set aside.
  EXPECT_FALSE(defaults.damagedFile());
}

TEST(UserDefaultsTest, AFailedWriteKeepsTheValueForThisRunAndLogs) {
  TemporaryDirectory folder;
  // The parent of the settings file is itself a file, so its folder cannot be made. This fails for
  // root too, which permissions would not.
  testing_support::writeFile(folder / "blocker", "a file where a folder should be");
  testing_support::LogCapture log;
  UserDefaults defaults(folder / "blocker" / "defaults.json");
  EXPECT_FALSE(defaults.set("model", "kept"));
  EXPECT_EQ(defaults.string("model"), "kept");
  EXPECT_EQ(log.messages("defaults").size(), 1u);
  ASSERT_TRUE(defaults.writeFailure());
  // The reason carries the system's own error text, not just the fact that saving failed.
  EXPECT_NE(defaults.writeFailure()->find("Not a directory"), std::string::npos) << *defaults.writeFailure();

  // The next change writes every setting again: once the folder can be made, both are saved.
  std::filesystem::remove(folder / "blocker");
  EXPECT_TRUE(defaults.set("language", "de"));
  // A successful save clears the earlier failure, so the message does not outlive its cause.
  EXPECT_FALSE(defaults.writeFailure());
  UserDefaults reopened(folder / "blocker" / "defaults.json");
  // The model was set only while saving failed, so finding it here shows that the later save wrote
  // it from memory.
  EXPECT_EQ(reopened.string("model"), "kept");
  EXPECT_EQ(reopened.string("language"), "de");
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// The folder is still writable, and a rename over the file needs rights on the folder only. The
// system would therefore not stop the replacement; the store has to refuse because it could not
// read what is there.
TEST(UserDefaultsTest, AnUnreadableFileIsNeverReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  testing_support::TemporaryDirectory folder;
  const auto file = folder / "defaults.json";
  testing_support::writeFile(file, "{\"model\": {\"string\": \"mine\"}}");
  std::filesystem::permissions(file, std::filesystem::perms::none);
  testing_support::LogCapture log;
  UserDefaults defaults(file);
  EXPECT_FALSE(defaults.set("model", "other"));
  // Gives the right to read back, so that the test can look at the contents.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  EXPECT_EQ(testing_support::readFile(file), "{\"model\": {\"string\": \"mine\"}}");
}

}  // namespace
}  // namespace platform
