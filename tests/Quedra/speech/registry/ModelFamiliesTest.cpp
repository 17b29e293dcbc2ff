// Every model id reaches exactly the family that loads it: Parakeet's one id goes to
// Parakeet and nowhere else, and Whisper, which takes any id, is asked last.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "Quedra/speech/ModelFamily.hpp"
#include "Quedra/speech/parakeet/ParakeetFamily.hpp"
#include "Quedra/speech/registry/ModelFamilies.hpp"
#include "Quedra/speech/whisper/WhisperFamily.hpp"

namespace quedra {
namespace {

TEST(ModelFamiliesTest, EachIdGoesToTheFamilyThatLoadsIt) {
  struct Case {
    std::string model;
    const std::type_info& family;
  };
  const Case cases[] = {
      {"parakeet-tdt-0.6b-v3", typeid(ParakeetFamily)},
      {"parakeet-tdt-0.6b-v2", typeid(WhisperFamily)},
      {"openai_whisper-large-v3-v20240930_turbo", typeid(WhisperFamily)},
      {"distil-whisper_distil-large-v3", typeid(WhisperFamily)},
      {"", typeid(WhisperFamily)},
  };
  for (const auto& c : cases) EXPECT_EQ(typeid(ModelFamilies::forModel(c.model)), c.family) << c.model;
}

TEST(ModelFamiliesTest, TheCatchAllFamilyIsLast) {
  const auto families = ModelFamilies::all();
  ASSERT_FALSE(families.empty());
  for (std::size_t i = 0; i + 1 < families.size(); ++i)
    EXPECT_FALSE(families[i]->serves("an id no family names")) << "family " << i << " hides those after it";
  EXPECT_TRUE(families.back()->serves("an id no family names"));
}

}  // namespace
}  // namespace quedra
