/*
 * Drives a VocabularyPageModel over a real VocabularyStore whose saved bytes sit in an optional
 * string and whose rules sit in a map. The tests type into the model's fields, let the store
 * accept or refuse the entry, and then compare the model's message and rows with what was saved.
 * The open edit belongs to the model and the pending deletion to the store, so several tests check
 * how one action clears the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "Quedra/controller/VocabularyPageModel.hpp"
#include "Quedra/stores/VocabularyStore.hpp"

namespace quedra {
namespace {

using Form = VocabularyPageModel::RowForm;

// Keeps the rules in a map that the tests can read directly. Adding a phrase that is already there
// overwrites its replacement and leaves the count unchanged.
struct MemoryRules final : VocabularyRuleTable {
  std::map<std::string, std::string> rules;
  void clearRules() override { rules.clear(); }
  void addRule(const std::string& spoken, const std::string& written) override { rules[spoken] = written; }
  std::int64_t ruleCount() const override { return static_cast<std::int64_t>(rules.size()); }
};

class VocabularyPageModelTest : public ::testing::Test {
 protected:
  VocabularyPageModelTest() {
    // Loading and saving go through the same optional string: it has no value until the first
    // save, so the store begins empty, and reread may be called only after something was saved.
    store = std::make_unique<VocabularyStore>(VocabularyStore::Dependencies{
        [this] { return stored; }, [this](const std::string& bytes) { stored = bytes; },
        [](const VocabularyPersistenceDiagnostic&) {}, rules});
    model = std::make_unique<VocabularyPageModel>(*store);
  }
  void add(const std::string& source, const std::string& replacement) {
    model->setNewSource(source);
    model->setNewReplacement(replacement);
    model->add();
  }
  std::vector<std::string> visibleSources() const {
    std::vector<std::string> out;
    for (const auto& entry : model->visible()) out.push_back(entry.source);
    return out;
  }
  // The stored list as it would be read after a restart.
  std::vector<VocabularyEntry> reread() const { return VocabularyEntry::decodeList(*stored).value(); }

  // The order of these members matters. They are destroyed from the bottom up, so the model goes
  // before the store it refers to, and the store before the bytes and rules it uses.
  std::optional<std::string> stored;
  std::shared_ptr<MemoryRules> rules = std::make_shared<MemoryRules>();
  std::unique_ptr<VocabularyStore> store;
  std::unique_ptr<VocabularyPageModel> model;
};

TEST_F(VocabularyPageModelTest, SearchAndTheLinesShownInsteadOfTheList) {
  model->setQuery("zebra");
  EXPECT_EQ(model->listMessage(), "No entries yet. Add a phrase below.") << "whatever the query";
  model->setQuery("");
  add("open ai", "OpenAI");
  add("chat gpt", "ChatGPT");
  add("cube ctl", "kubectl");
  EXPECT_FALSE(model->listMessage());
  // The query is trimmed and matched without regard to case, and a blank one shows everything.
  // "KUBE" finds "cube ctl" through its replacement, "kubectl", so both sides of an entry are
  // searched.
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  } cases[] = {
      {"   ", {"open ai", "chat gpt", "cube ctl"}},
      {"  OPEN ", {"open ai"}},
      {"gpt", {"chat gpt"}},
      {"KUBE", {"cube ctl"}},
  };
  for (const auto& c : cases) {
    model->setQuery(c.query);
    EXPECT_EQ(visibleSources(), c.expected) << c.query;
  }
  // The message quotes the query without the spaces typed around it.
  model->setQuery("  zebra ");
  EXPECT_EQ(model->listMessage(), "No entries match \u201Czebra\u201D.");
}

TEST_F(VocabularyPageModelTest, AddingShowsTheStoresRefusalsInItsOrderAndClearsOnSuccess) {
  add("open ai", "OpenAI");
  ASSERT_FALSE(model->error());
  EXPECT_EQ(model->newSource(), "");
  // The cases follow the order of the checks: blank phrase, blank replacement, long phrase, long
  // replacement, duplicate. The third has a phrase of 101 characters and no replacement, and the
  // missing replacement is named first. The lengths 101 and 201 are one past their limits.
  struct Case {
    std::string source, replacement;
    const char* expected;
  } cases[] = {
      {"  ", " ", "Enter the phrase to recognize."},
      {"x", "  ", "Enter the replacement text."},
      {std::string(101, 'a'), "", "Enter the replacement text."},
      {std::string(101, 'a'), std::string(201, 'b'), "Use a shorter phrase (up to 100 characters)."},
      {"x", std::string(201, 'b'), "Use a shorter replacement (up to 200 characters)."},
      {" OPEN AI ", "Other", "\"open ai\" already covers that phrase; matching ignores capitalization."},
  };
  for (const auto& c : cases) {
    add(c.source, c.replacement);
    EXPECT_EQ(model->error(), c.expected) << c.source;
    EXPECT_EQ(model->newSource(), c.source) << "the fields keep what was typed";
    EXPECT_EQ(model->newReplacement(), c.replacement);
  }
  // Whitespace alone, line breaks included, leaves the button disabled, just as an empty field
  // would.
  for (const auto& [source, replacement, enabled] : std::vector<std::tuple<std::string, std::string, bool>>{
           {" ", "x", false}, {"x", " \n", false}, {"x", "y", true}}) {
    model->setNewSource(source);
    model->setNewReplacement(replacement);
    EXPECT_EQ(model->canAdd(), enabled) << source << "|" << replacement;
  }

  // The query "open" would hide the entry added next, so a successful add has to clear it. The
  // spaces around both texts are trimmed before they are saved and before the rule is made.
  model->setQuery("open");
  add(" new phrase ", " New ");
  EXPECT_FALSE(model->error());
  EXPECT_EQ(model->query(), "") << "the new entry is in view";
  EXPECT_EQ(reread().back().source, "new phrase");
  EXPECT_EQ(rules->rules.at("new phrase"), "New");
}

TEST_F(VocabularyPageModelTest, TheTwoHundredAndFirstEntryIsRefusedButEditsStillWork) {
  // Filled through the store to reach the limit of 200 directly; the one refused add then goes
  // through the model, which has to show the message.
  for (int i = 0; i < 200; ++i) store->add("phrase " + std::to_string(i), "r");
  add("one more", "r");
  EXPECT_EQ(model->error(), "The Vocabulary is full; delete an entry first.");
  const auto first = store->entries().front();
  // Opening an edit clears the message left by the refused add. Saving it replaces an entry and
  // adds none, so the limit does not stand in its way.
  model->startEdit(first);
  EXPECT_FALSE(model->error());
  model->setEditReplacement("changed");
  model->save(first.id);
  EXPECT_FALSE(model->editingID());
  EXPECT_EQ(reread().front().replacement, "changed");
}

// Starting a second edit simply takes over from the first, without a save or a cancel in between.
TEST_F(VocabularyPageModelTest, OneEditInPlaceAtATime) {
  add("open ai", "OpenAI");
  add("chat gpt", "ChatGPT");
  const auto open = store->entries()[0], chat = store->entries()[1];
  model->startEdit(open);
  model->startEdit(chat);
  EXPECT_EQ(model->rowForm(open), Form::normal);
  EXPECT_EQ(model->rowForm(chat), Form::editing);
  EXPECT_EQ(model->editSource(), "chat gpt");

  // The new phrase collides with the other entry, so the save is refused and the row stays open
  // for a correction.
  model->setEditSource("OPEN AI");
  model->save(chat.id);
  EXPECT_EQ(model->error(), "\"open ai\" already covers that phrase; matching ignores capitalization.");
  EXPECT_EQ(model->editingID(), chat.id);

  // The entry's own phrase is no duplicate of itself, so an edit may change the replacement alone.
  // The id survives the save.
  model->setEditSource(" chat gpt ");
  model->setEditReplacement("Chat GPT");
  model->save(chat.id);
  EXPECT_FALSE(model->error());
  EXPECT_FALSE(model->editingID());
  EXPECT_EQ(reread()[1].replacement, "Chat GPT");
  EXPECT_EQ(reread()[1].id, chat.id);

  model->startEdit(chat);
  // Deleted behind the model's back while its edit is open. Saving must neither bring the entry
  // back nor close the row; the message and the row stay until cancelEdit.
  store->deleteEntry(chat.id);
  model->save(chat.id);
  EXPECT_EQ(model->error(), "That entry no longer exists.");
  EXPECT_EQ(model->editingID(), chat.id);
  model->cancelEdit();
  EXPECT_FALSE(model->editingID());
  EXPECT_FALSE(model->error());
}

TEST_F(VocabularyPageModelTest, DeletionNeedsTheInRowConfirmationAndAQueryEditCancelsIt) {
  add("open ai", "OpenAI");
  add("chat gpt", "ChatGPT");
  add("cube ctl", "kubectl");
  const auto entries = store->entries();

  model->requestDelete(entries[1].id);
  EXPECT_EQ(model->rowForm(entries[1]), Form::awaitingDeletion);
  EXPECT_EQ(store->entries().size(), 3u) << "the minus button removes nothing";
  model->cancelDelete();
  EXPECT_EQ(model->rowForm(entries[1]), Form::normal);

  model->requestDelete(entries[0].id);
  model->requestDelete(entries[1].id);
  EXPECT_EQ(model->rowForm(entries[0]), Form::normal) << "the confirmation moves";
  // "chat gpt" contains a "c" and stays in the list, so the confirmation goes because the query
  // changed and not because its row disappeared.
  model->setQuery("c");
  EXPECT_FALSE(store->pendingDeletion()) << "searching clears it";

  model->requestDelete(entries[1].id);
  // The edit opens on a different row from the one awaiting deletion, and the confirmation is
  // still dropped.
  model->startEdit(entries[2]);
  EXPECT_FALSE(store->pendingDeletion()) << "Edit clears it";
  model->cancelEdit();

  model->requestDelete(entries[1].id);
  model->confirmDelete();
  EXPECT_FALSE(store->pendingDeletion());
  // The deletion has to reach the saved bytes and the rules as well as the list in memory.
  const auto after = reread();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].source, "open ai");
  EXPECT_EQ(after[1].source, "cube ctl");
  EXPECT_FALSE(rules->rules.count("chat gpt"));
}

// A view hands in an entry from the rows it shows and rebuilds them when a pending deletion is
// cancelled; the edit still opens on the entry that was chosen.
TEST_F(VocabularyPageModelTest, EditingOpensOnTheChosenEntryWhenCancellingADeletionRebuildsTheRows) {
  add("open ai", "OpenAI");
  add("chat gpt", "ChatGPT");
  auto rows = model->visible();
  model->requestDelete(rows[1].id);
  // Connected after requestDelete, so the handler first runs when startEdit cancels the deletion.
  // It then turns the rows from "open ai", "chat gpt" into "chat gpt", "open ai".
  store->pendingDeletionChanged.connect([&] {
    auto rebuilt = model->visible();
    std::reverse(rebuilt.begin(), rebuilt.end());
    rows.assign(rebuilt.begin(), rebuilt.end());  // the same storage, other entries
  });
  // A copy, because rows[0] holds another entry by the time the results are compared.
  const auto chosen = rows[0];
  // The argument refers into rows, which the handler overwrites during this call. If the model
  // read the entry only after cancelling the deletion, the edit would open on "chat gpt".
  model->startEdit(rows[0]);
  EXPECT_EQ(model->editingID(), chosen.id);
  EXPECT_EQ(model->editSource(), "open ai");
  EXPECT_EQ(model->editReplacement(), "OpenAI");
  EXPECT_FALSE(store->pendingDeletion());
}

}  // namespace
}  // namespace quedra
