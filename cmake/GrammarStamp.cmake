# Run at build time (cmake -P): writes a header of comments naming every grammar member with
# its MD5. The embedded-grammar source includes it, so the compiler cache, which never sees the
# members that source assembles with .incbin, sees a new header whenever a member changes.
# -DOUTPUT=<header> -DMEMBERS=<member;member;...>
set(lines "// Generated: the grammar members this build embeds.\n")
foreach(member ${MEMBERS})
  file(MD5 ${member} hash)
  get_filename_component(name ${member} NAME)
  string(APPEND lines "// ${hash} ${name}\n")
endforeach()
# Unchanged members leave the header as it was, so nothing recompiles.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
  if(previous STREQUAL lines)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${lines}")
