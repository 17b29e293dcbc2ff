// The controller's own form of off-main-thread work: the result reaches the controller
// only while it exists. Included by the controller's own sources only.
#pragma once

#include <exception>
#include <functional>
#include <optional>

#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/detail/OffMainThread.hpp"

namespace quedra {

template <typename T>
void Controller::offMainThread(std::function<T()> work,
                               std::function<void(Controller&, std::optional<T>, std::exception_ptr)> then) {
  // Both are taken here, on the main thread: the job must not read the controller's fields.
  auto deliver = [alive = std::weak_ptr<bool>(lifetime_), this, then = std::move(then)](
                     std::optional<T> value, std::exception_ptr error) {
    if (alive.lock()) then(*this, std::move(value), std::move(error));
  };
  detail::offMainThread<T>(*background, mainLoop, std::move(work), std::move(deliver));
}

}  // namespace quedra
