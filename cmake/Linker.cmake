# Links with lld where it is installed (scripts/install-deps.sh brings it): every test
# executable carries libtorch's and Qt's symbols, and lld links them several times faster
# than the default linker, which matters most in the instrumented builds.
option(QUEDRA_LLD "Link with lld when it is installed" ON)
if(QUEDRA_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QUEDRA_HAVE_LLD)
  if(QUEDRA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
    # GCC can leave a function's cold part empty: an unwind entry of no length at the address
    # of the next function's cold part. lld's unwind search table keeps one entry per address
    # and may keep the empty one; an exception leaving the other function then aborts the
    # process. Without the hot/cold split there are no cold parts.
    add_compile_options($<$<CXX_COMPILER_ID:GNU>:-fno-reorder-blocks-and-partition>)
  endif()
endif()
