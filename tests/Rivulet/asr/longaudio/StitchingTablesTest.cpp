/*
 * Checks the tables that stitching derives from a vocabulary, and how StitchingTables::sharedFor
 * hands them out. The contents are compared with what the separate table functions return for the
 * same vocabulary. Sharing is checked by pointer: the same vocabulary object gives the same tables
 * again, while another object gets its own, even with equal contents, the same owner or a reused
 * address. The last test asks from several threads at once and checks the answers after they have
 * joined.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <latch>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "Rivulet/asr/longaudio/ChunkMerge.hpp"
#include "Rivulet/asr/longaudio/StitchingTables.hpp"

namespace rivulet {
namespace {

// Case variants, a word continuation and punctuation: every table has entries.
Vocabulary casedPieces() {
  // Ids 1 to 3 are one word in three cases, so they share a canonical id; 6 has no variant here
  // and gets no entry.
  return {{1, "\u2581the"}, {2, "\u2581The"}, {3, "\u2581THE"}, {4, "ing"}, {5, "."}, {6, "\u2581cat"}};
}
// No case variants and nothing splice-safe.
Vocabulary plainPieces() { return {{1, "x"}, {2, "y"}}; }

// Compares contents, not addresses, so it cannot tell shared tables from an equal second set; the
// tests compare pointers for that.
void expectTablesOf(const StitchingTables& tables, const Vocabulary& vocabulary) {
  EXPECT_EQ(tables.spliceSafe, spliceSafeTokenIds(vocabulary));
  EXPECT_EQ(tables.caseVariants, caseVariantCanonicalIds(vocabulary));
  EXPECT_EQ(tables.punctuation, punctuationTokenIds(vocabulary));
}

// Builds each vocabulary in the same storage, so that the next one takes the address of
// the one freed before it, and counts the vocabularies freed.
class ReusedStorage {
 public:
  // Only one vocabulary may be alive at a time, since each is constructed over the same bytes. The
  // deleter keeps a pointer to this object, which must therefore outlive every pointer made here.
  std::shared_ptr<const Vocabulary> make(Vocabulary pieces) {
    Vocabulary* made = new (storage_) Vocabulary(std::move(pieces));
    return {made, [this](Vocabulary* vocabulary) {
              // The storage is a member and not from the heap, so the deleter runs the destructor
              // alone and frees no memory.
              vocabulary->~Vocabulary();
              ++freed_;
            }};
  }
  int freed() const { return freed_; }

 private:
  alignas(Vocabulary) std::byte storage_[sizeof(Vocabulary)];
  int freed_ = 0;
};

TEST(StitchingTablesTest, TablesAreWhatTheTableFunctionsGive) {
  const Vocabulary pieces = casedPieces();
  const StitchingTables built = StitchingTables::build(pieces);
  // Stops the test here if a table is missing, since the next line dereferences one.
  ASSERT_TRUE(built.spliceSafe && built.caseVariants);
  EXPECT_EQ(*built.caseVariants, (CaseVariantIds{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(built.punctuation, (SpliceSafeIds{5}));
  expectTablesOf(built, pieces);
  expectTablesOf(*StitchingTables::sharedFor(std::make_shared<const Vocabulary>(pieces)), pieces);
}

TEST(StitchingTablesTest, NoVocabularyOrAnEmptyOneHasNoTables) {
  // An empty vocabulary must behave as a null one: a tables object is returned in both cases, with
  // none of its tables set.
  const std::shared_ptr<const Vocabulary> cases[] = {nullptr, std::make_shared<const Vocabulary>()};
  for (const auto& vocabulary : cases) {
    const std::shared_ptr<const StitchingTables> tables = StitchingTables::sharedFor(vocabulary);
    ASSERT_NE(tables, nullptr);
    EXPECT_FALSE(tables->spliceSafe) << (vocabulary ? "empty" : "null");
    EXPECT_FALSE(tables->caseVariants) << (vocabulary ? "empty" : "null");
    EXPECT_FALSE(tables->punctuation) << (vocabulary ? "empty" : "null");
  }
}

TEST(StitchingTablesTest, EachVocabularyObjectKeepsTablesOfItsOwn) {
  struct TwoVocabularies {
    Vocabulary cased = casedPieces();
    Vocabulary plain = plainPieces();
  };
  // Pointers to both members share this one owner, so a lookup that told vocabularies apart by
  // owner alone would return the tables of `cased` for `plain`.
  const auto owner = std::make_shared<const TwoVocabularies>();
  struct Case {
    const char* name;
    std::shared_ptr<const Vocabulary> first, second;
  };
  const Case cases[] = {
      {"another vocabulary", std::make_shared<const Vocabulary>(casedPieces()),
       std::make_shared<const Vocabulary>(plainPieces())},
      {"an equal copy", std::make_shared<const Vocabulary>(casedPieces()),
       std::make_shared<const Vocabulary>(casedPieces())},
      {"another vocabulary of the same owner", {owner, &owner->cased}, {owner, &owner->plain}},
  };
  for (const Case& c : cases) {
    const std::shared_ptr<const StitchingTables> first = StitchingTables::sharedFor(c.first);
    EXPECT_EQ(StitchingTables::sharedFor(c.first), first) << c.name;
    const std::shared_ptr<const StitchingTables> second = StitchingTables::sharedFor(c.second);
    // For the equal copy the contents match, so only the pointers show that it got tables of its
    // own. `first` is still held, so its address cannot have been reused.
    EXPECT_NE(second, first) << c.name;
    EXPECT_EQ(StitchingTables::sharedFor(c.second), second) << c.name;
    expectTablesOf(*first, *c.first);
    expectTablesOf(*second, *c.second);
  }
}

TEST(StitchingTablesTest, AVocabularyInTheAddressOfAFreedOneGetsTablesOfItsOwn) {
  ReusedStorage storage;
  std::shared_ptr<const Vocabulary> freed = storage.make(casedPieces());
  // Held to the end of the test, so that the later tables cannot be allocated at this address and
  // pass for the old ones.
  const std::shared_ptr<const StitchingTables> freedTables = StitchingTables::sharedFor(freed);
  const Vocabulary* address = freed.get();
  freed.reset();
  // The count rises only when the last owner lets go, so a lookup that stored an owning pointer
  // would leave it at 0.
  EXPECT_EQ(storage.freed(), 1) << "the tables kept their vocabulary alive";

  const std::shared_ptr<const Vocabulary> next = storage.make(plainPieces());
  // Without the same address the rest would say nothing about reuse, so the test stops here if it
  // differs.
  ASSERT_EQ(next.get(), address);
  const std::shared_ptr<const StitchingTables> tables = StitchingTables::sharedFor(next);
  EXPECT_NE(tables, freedTables);
  expectTablesOf(*tables, *next);
}

// Runs on two model sets at once (one installed while the other still decodes).
TEST(StitchingTablesTest, ThreadsAskingAtOnceEachGetTheTablesTheyAskedFor) {
  const std::shared_ptr<const Vocabulary> vocabularies[] = {
      std::make_shared<const Vocabulary>(casedPieces()), std::make_shared<const Vocabulary>(plainPieces())};
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kCalls = 50;
  // Sized before the threads start, and each thread appends only to its own inner vector, so no
  // lock is needed.
  std::vector<std::vector<std::shared_ptr<const StitchingTables>>> found(kThreads);
  {
    // Declared before the threads, so it is destroyed after they have joined. The end of this
    // block joins them, which makes `found` ready to read below.
    std::latch start(kThreads);
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        // Neighbouring threads ask for opposite vocabularies on the same call, and each thread
        // switches every time: thread 0 asks for 0, 1, 0 and thread 1 for 1, 0, 1.
        for (std::size_t call = 0; call < kCalls; ++call)
          found[t].push_back(StitchingTables::sharedFor(vocabularies[(t + call) % 2]));
      });
    }
  }
  for (std::size_t t = 0; t < kThreads; ++t) {
    for (std::size_t call = 0; call < kCalls; ++call) {
      SCOPED_TRACE("thread " + std::to_string(t) + ", call " + std::to_string(call));
      expectTablesOf(*found[t][call], *vocabularies[(t + call) % 2]);
    }
  }
}

}  // namespace
}  // namespace rivulet
