// Which program the start-at-login entry starts. An executable in the build tree is
// rebuilt, moved or deleted with it, so it gives way to an installed Quedra when there is
// one; any other executable (an installed one) is its own stable path. Pure; thread-safe.
#pragma once

#include <filesystem>
#include <vector>

namespace quedra::login_item_program {

// `running` when it is not in `buildTree`; otherwise the first of `installed` that is an
// executable file other than `running`, and `running` when none is.
std::filesystem::path choose(const std::filesystem::path& running, const std::filesystem::path& buildTree,
                             const std::vector<std::filesystem::path>& installed);

// For this process: the running executable, this build's tree, and the installed places in
// order (this build's install prefix, then "quedra" in each folder of PATH).
std::filesystem::path forThisExecutable();

}  // namespace quedra::login_item_program
