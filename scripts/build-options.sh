# Sourced by run.sh and test.sh: how both configure build/, so that whichever runs first
# leaves a build/ the other goes on building. Sources compile in unity batches (the standard
# library and the JSON templates once per batch, not per source); the benchmark programs,
# which no test runs, are left out (scripts/build.sh without these options builds them).
QUEDRA_BUILD_OPTIONS=(-DQUEDRA_UNITY=ON -DQUEDRA_BUILD_BENCH=OFF)
