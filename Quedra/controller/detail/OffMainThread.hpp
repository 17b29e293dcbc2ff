// How the controller runs blocking work: on its background, with the result handed back
// to the main thread. Included by the controller's own sources only.
#pragma once

#include <exception>
#include <optional>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/runtime/BackgroundWork.hpp"
#include "Quedra/runtime/MainLoop.hpp"

namespace quedra {

template <typename T>
void Controller::offMainThread(std::function<T()> work,
                               std::function<void(Controller&, std::optional<T>, std::exception_ptr)> then) {
  // Both are taken here, on the main thread: the job must not read the controller's fields.
  auto loop = mainLoop;
  auto deliver = [alive = std::weak_ptr<bool>(lifetime_), this, then = std::move(then)](
                     std::optional<T> value, std::exception_ptr error) {
    if (alive.lock()) then(*this, std::move(value), std::move(error));
  };
  background->run([loop, work = std::move(work), deliver = std::move(deliver)]() mutable {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value = work();
    } catch (...) {
      error = std::current_exception();
    }
    loop->post([deliver = std::move(deliver), value = std::move(value), error]() mutable {
      deliver(std::move(value), error);
    });
  });
}

}  // namespace quedra
