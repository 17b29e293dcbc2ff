# Sourced by the build scripts. A fresh clone in another folder still hits the cache: paths
# are rewritten relative to the checkout and the working directory is left out of the hash.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
