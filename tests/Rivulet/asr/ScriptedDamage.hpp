// A table of ways to damage a scripted model set, each with the ASRError message the
// recognizer must then throw, run against a fresh set per case.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "Rivulet/asr/ASRError.hpp"
#include "tests/support/ThrownKind.hpp"

namespace rivulet::testing {

template <class Scripted>
struct ScriptedDamage {
  const char* name;
  std::function<void(Scripted&)> damage;
  std::string message;
};

// `make` returns a fresh set, `run` transcribes with it.
template <class Scripted, class Make, class Run>
void expectDamageMessages(std::span<const ScriptedDamage<Scripted>> cases, const Make& make, const Run& run) {
  for (const auto& c : cases) {
    Scripted scripted = make();
    c.damage(scripted);
    EXPECT_EQ(testing_support::thrownMessage<ASRError>([&] { run(scripted); }), c.message) << c.name;
  }
}

}  // namespace rivulet::testing
