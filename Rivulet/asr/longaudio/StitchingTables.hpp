// The vocabulary tables that stitching chunk lists relies on (ChunkMerge), kept per
// vocabulary object: a model set's vocabulary stays the same object across runs, and
// building the tables of a full vocabulary costs more than the stitching itself.
#pragma once

#include <memory>
#include <optional>

#include "Rivulet/asr/Vocabulary.hpp"
#include "Rivulet/asr/longaudio/ChunkMerge.hpp"

namespace rivulet {

struct StitchingTables {
  std::optional<SpliceSafeIds> spliceSafe;
  std::optional<CaseVariantIds> caseVariants;
  std::optional<SpliceSafeIds> punctuation;

  // spliceSafeTokenIds, caseVariantCanonicalIds and punctuationTokenIds of `vocabulary`,
  // built afresh.
  static StitchingTables build(const Vocabulary& vocabulary);
  // The tables of `vocabulary` (of an empty one when null), built on the first call for
  // that object and handed out again while it lives and no other vocabulary has been
  // asked about since. Does not keep the vocabulary alive. Thread-safe.
  static std::shared_ptr<const StitchingTables> sharedFor(
      const std::shared_ptr<const Vocabulary>& vocabulary);
};

}  // namespace rivulet
