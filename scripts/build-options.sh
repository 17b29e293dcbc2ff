# Sourced by run.sh and test.sh: how both configure build/, so that whichever runs first
# leaves a build/ the other goes on building. Sources compile in unity batches (the standard
# library and the JSON templates once per batch, not per source); the benchmark programs are
# left out but for those with a smoke run, which the tests' build makes (scripts/build.sh
# without these options builds them all).
QUEDRA_BUILD_OPTIONS=(-DQUEDRA_UNITY=ON -DQUEDRA_BUILD_BENCH=OFF)
