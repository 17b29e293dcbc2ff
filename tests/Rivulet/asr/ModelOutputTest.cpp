/*
 * Checks that `requiredOutput` returns a named model output, and that asking for an absent one
 * throws an ASRError whose text joins the caller's model label with the missing key.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/ModelOutput.hpp"

namespace rivulet {
namespace {

TEST(ModelOutputTest, AnOutputIsTakenAndAMissingOneNamesTheModel) {
  platform::MultiArray logits({1, 2}, platform::MultiArrayDataType::float32);
  // 3.5 has an exact float32 form, so the equality below needs no tolerance.
  logits.setValue(1, 3.5);
  const platform::DictionaryFeatureProvider outputs({{"logits", logits}});
  EXPECT_EQ(requiredOutput(outputs, "Paraformer decoder", "logits").value(1), 3.5);
  try {
    requiredOutput(outputs, "Paraformer decoder", "alphas");
    FAIL() << "no failure";
  } catch (const ASRError& error) {
    EXPECT_STREQ(error.what(), "ASR processing failed: Paraformer decoder produced no `alphas`");
  }
}

}  // namespace
}  // namespace rivulet
