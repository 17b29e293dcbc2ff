# Sourced by the build scripts. A fresh clone in another folder still hits the cache: paths
# are rewritten relative to the checkout and the working directory is left out of the hash.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
# A miss is hashed from the dependency list the compiler writes anyway (-MD), not from a
# preprocessor run of its own: every miss of a cold build would otherwise preprocess its
# translation unit twice, seconds for each one that includes the tensor library.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
# The test suites' precompiled headers (QUEDRA_PCH): ccache hashes the .gch itself, made
# during the same build, so the times of headers and the defines the header sees are left out.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
