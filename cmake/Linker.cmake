# Links with lld where it is installed (scripts/install-deps.sh brings it): every test
# executable carries libtorch's and Qt's symbols, and lld links them several times faster
# than the default linker, which matters most in the instrumented builds.
option(QUEDRA_LLD "Link with lld when it is installed" ON)
if(QUEDRA_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QUEDRA_HAVE_LLD)
  if(QUEDRA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
