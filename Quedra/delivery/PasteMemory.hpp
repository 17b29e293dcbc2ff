// The last paste sent, for fields that do not expose their text (xterm, Tk and most other
// applications off the accessibility bus): back-to-back dictations into such a field
// would otherwise run together ("...for them.He was..."). Thread-compatible: main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Quedra/delivery/PasteTarget.hpp"

namespace quedra {

class PasteMemory {
 public:
  // Watches the keyboard focus between pastes: `watch(window)` right after a paste, and
  // `stayedIn(window)` before the next tells whether the focus has stayed in that window.
  struct Focus {
    std::function<void(std::uint32_t window)> watch;
    std::function<bool(std::uint32_t window)> stayedIn;
  };

  // What delivery takes for the text before the caret of `target`: the field's own text
  // when it can be read. Else, when the last paste went to the same window and the focus
  // has not left it since, the last character of that paste if it ends in a word or a
  // sentence mark; otherwise unknown (nullopt).
  std::optional<std::string> textBeforeCaret(const PasteTarget& target, const Focus& focus) const;

  // `pasted` was just sent to `target`; the focus is watched from now on. A target whose
  // window is unknown (0), or no way to watch the focus, leaves nothing to remember.
  void remember(const PasteTarget& target, std::string_view pasted, const Focus& focus);

  // A delivery ended without a paste: the field may hold anything now.
  void forget() { last_.reset(); }

 private:
  struct Last {
    std::uint32_t window = 0;
    std::string lastCharacter;  // empty when it was neither a word's nor a sentence mark
  };
  std::optional<Last> last_;
};

}  // namespace quedra
