/*
 * Checks the kernel paths chosen for this machine against the compiler's own processor queries,
 * and the names and the one-line description built from them. The expectations are computed at run
 * time, so the test holds on any x86 processor, whichever path it takes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ml/KernelPath.hpp"

namespace platform {
namespace {

TEST(KernelPathTest, NamesEveryPathAndDescribesTheOneTakenWithTheProcessor) {
  const struct {
    KernelPath path;
    const char* name;
  } cases[] = {{KernelPath::amx, "AMX"},
               {KernelPath::avx512Vnni, "AVX-512 VNNI"},
               {KernelPath::avx512, "AVX-512"},
               {KernelPath::avx2, "AVX2"},
               {KernelPath::plain, "plain"}};
  for (const auto& c : cases) EXPECT_EQ(kernelPathName(c.path), c.name);

  const KernelPaths paths = kernelPaths();
  EXPECT_EQ(paths.matrices, kernelPaths().matrices);  // asked once, answered the same
  // Tried from the widest down; AVX2 alone does not suffice, as its path is expected only together
  // with FMA.
  const KernelPath vectors = __builtin_cpu_supports("avx512f") ? KernelPath::avx512
                             : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
                                 ? KernelPath::avx2
                                 : KernelPath::plain;
  EXPECT_EQ(paths.vectors, vectors);
  EXPECT_EQ(paths.bfloat16, __builtin_cpu_supports("avx512bf16") != 0);
  const std::string line = paths.describe();
  // A search backwards from position 0 can only match at the very start, so the line has to begin
  // with the processor's name.
  EXPECT_EQ(line.rfind(processorName(), 0), 0u) << line;
  EXPECT_NE(line.find("matrix kernels " + std::string(kernelPathName(paths.matrices))), std::string::npos)
      << line;
  EXPECT_NE(line.find("vector kernels " + std::string(kernelPathName(vectors))), std::string::npos) << line;
  EXPECT_NE(line.find(paths.bfloat16 ? "bfloat16 products native" : "bfloat16 products none"),
            std::string::npos)
      << line;
  // An empty name would pass the prefix check above on any line, so it is ruled out here.
  EXPECT_FALSE(processorName().empty());
}

}  // namespace
}  // namespace platform
