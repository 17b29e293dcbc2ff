// A dictation fixture that hands transcripts straight to the controller's delivery road,
// each recorded as a new dictation, and keeps what the road answered.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/delivery/PasteTarget.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "tests/Quedra/support/DictationFixture.hpp"

namespace quedra::testing {

class DeliveryFixture : public DictationFixture {
 protected:
  // What a delivery answered: set once its `done` has run.
  struct Result {
    bool finished = false;
    std::optional<PasteTarget::Outcome> outcome;
  };

  // Delivers `text` as a new dictation of 1.5 s, started `secondsAgo` ago.
  std::shared_ptr<Result> deliver(
      const std::string& text, bool normalizationFailed = false, double secondsAgo = 1.25,
      std::shared_ptr<CancellableTask> task = std::make_shared<CancellableTask>()) {
    auto result = std::make_shared<Result>();
    const platform::Date start{controller->services().clock->now().secondsSinceReferenceDate - secondsAgo};
    Controller::DeliveryRequest request;
    request.text = text;
    request.start = start;
    request.dependencies = controller->services().delivery;
    request.normalizationFailed = normalizationFailed;
    request.newDictation = Controller::NewDictation{1.5};
    request.task = std::move(task);
    request.done = [result](std::optional<PasteTarget::Outcome> o) {
      result->finished = true;
      result->outcome = o;
    };
    controller->delivery().deliver(std::move(request));
    return result;
  }
};

}  // namespace quedra::testing
