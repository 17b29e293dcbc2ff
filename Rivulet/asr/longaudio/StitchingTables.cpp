#include "Rivulet/asr/longaudio/StitchingTables.hpp"

#include "platform/core/Mutex.hpp"

namespace rivulet {
namespace {

// The most recent vocabulary only: one model set is installed at a time.
struct StitchingTablesMemo {
  platform::Mutex mutex;
  std::weak_ptr<const Vocabulary> vocabulary QUEDRA_GUARDED_BY(mutex);
  std::shared_ptr<const StitchingTables> tables QUEDRA_GUARDED_BY(mutex);
};

StitchingTablesMemo& stitchingTablesMemo() {
  static StitchingTablesMemo memo;
  return memo;
}

// `held` is the memo's vocabulary while it lives (locked, since one made after it was freed
// may take its address); the owners must match too, as one owner may hold several.
bool sameVocabulary(const std::shared_ptr<const Vocabulary>& held,
                    const std::shared_ptr<const Vocabulary>& asked) {
  return held && held == asked && !held.owner_before(asked) && !asked.owner_before(held);
}

}  // namespace

StitchingTables StitchingTables::build(const Vocabulary& vocabulary) {
  return {spliceSafeTokenIds(vocabulary), caseVariantCanonicalIds(vocabulary),
          punctuationTokenIds(vocabulary)};
}

std::shared_ptr<const StitchingTables> StitchingTables::sharedFor(
    const std::shared_ptr<const Vocabulary>& vocabulary) {
  if (!vocabulary) return std::make_shared<const StitchingTables>();
  StitchingTablesMemo& memo = stitchingTablesMemo();
  // Built under the lock, so that runs starting together build the tables once.
  platform::MutexLock lock(memo.mutex);
  if (sameVocabulary(memo.vocabulary.lock(), vocabulary)) return memo.tables;
  memo.tables = std::make_shared<const StitchingTables>(build(*vocabulary));
  memo.vocabulary = vocabulary;
  return memo.tables;
}

}  // namespace rivulet
