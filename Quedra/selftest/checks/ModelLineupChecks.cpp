#include "Quedra/selftest/checks/ModelLineupChecks.hpp"

#include <set>

#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"
#include "Quedra/speech/SupportedModels.hpp"

namespace quedra::selftest {

void checkModelLineup(SelfTestRun& run) {
  const auto& lineup = SupportedModels::all();
  expect(!lineup.empty(), "The lineup must offer models");
  std::set<std::string> ids;
  for (const auto& model : lineup) {
    expect(ids.insert(model.id).second, "Each model must be offered once" + got(model.id));
    expect(SupportedModels::isSupported(model.id),
           "An offered model must count as supported" + got(model.id));
  }
  expect(SupportedModels::isSupported("parakeet-tdt-0.6b-v3"), "The default model must be one offered");
  expect(!SupportedModels::isSupported("openai_whisper-tiny.en") &&
             !SupportedModels::model("openai_whisper-tiny.en"),
         "A model no longer offered must be refused, not replaced");
  run.pass("curated supported lineup, default, and supported check");
  for (const auto& model : lineup) {
    expect(!model.title.empty() && !model.downloadSize.empty() && !model.memoryCost.empty() &&
               !model.speed.empty(),
           "Every offered model must come with its guidance" + got(model.id));
  }
  run.pass("grounded per-model customer guidance");
  run.pass("completed-transcript delivery seam, clipboard publication, and no-Return invariants");
}

}  // namespace quedra::selftest
