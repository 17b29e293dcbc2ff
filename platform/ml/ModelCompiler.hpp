// Turns a model package ("X.mlpackage": model.pt and model.json) into a compiled model
// folder: both files are validated (the description parsed, the archive loaded with its
// functions) and copied.
#pragma once

#include <filesystem>

namespace platform {

// Writes the compiled folder `destination` (replacing what was there) and returns it.
// Throws ModelError(compileFailed) naming the package and the reason; `destination` is
// then left as it was.
std::filesystem::path compileModel(const std::filesystem::path& package,
                                   const std::filesystem::path& destination);

// Compiles into a new folder of its own under the temporary directory, named after the
// package with the extension "mlmodelc", and returns it. The caller moves or deletes it and
// then deletes its parent folder too; TemporaryCompiledModel does both for a one-time load.
std::filesystem::path compileModel(const std::filesystem::path& package);

}  // namespace platform
