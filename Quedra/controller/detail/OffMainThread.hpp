// How the controller's parts run blocking work: on the background, with the result handed
// back to the main thread. Included by the controller's own sources only.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "Quedra/runtime/BackgroundWork.hpp"
#include "Quedra/runtime/MainLoop.hpp"

namespace quedra::detail {

// Runs `work` on `background` and then, on `loop`, `then` with its result or its
// exception. `then` must itself drop the result when its owner is gone by then.
template <typename T>
void offMainThread(BackgroundWork& background, std::shared_ptr<MainLoop> loop, std::function<T()> work,
                   std::function<void(std::optional<T>, std::exception_ptr)> then) {
  background.run([loop, work = std::move(work), then = std::move(then)]() mutable {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value = work();
    } catch (...) {
      error = std::current_exception();
    }
    loop->post([then = std::move(then), value = std::move(value), error]() mutable {
      then(std::move(value), error);
    });
  });
}

}  // namespace quedra::detail
