# Writes the public headers into OUT/qel/ as programs see them, installed or in the build tree:
# each include of another library header names it from that root, #include <qel/...>, so the
# headers find each other in any folder and no program needs the library's own folders.
#   cmake -DSRC=<src> -DPRELUDE=<prelude> -DOUT=<dir> -DHEADERS=<a.hh;bits/b.hh;...> -P QelPublicHeaders.cmake
# A header is written again only when its text changes, so its users are not rebuilt for nothing.
foreach(h IN LISTS HEADERS)
  if(EXISTS ${SRC}/${h})
    set(from ${SRC}/${h})
  else()
    set(from ${PRELUDE}/${h})
  endif()
  get_filename_component(dir ${h} DIRECTORY)
  file(READ ${from} text)
  string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
  list(REMOVE_DUPLICATES includes)
  foreach(inc IN LISTS includes)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" path "${inc}")
    # as the compiler finds it in the tree: beside the header, else from src/ or prelude/
    if(NOT dir STREQUAL "" AND EXISTS ${SRC}/${dir}/${path})
      set(path ${dir}/${path})
    elseif(NOT EXISTS ${SRC}/${path} AND NOT EXISTS ${PRELUDE}/${path})
      continue()
    endif()
    string(REPLACE "${inc}" "#include <qel/${path}>" text "${text}")
  endforeach()
  set(to ${OUT}/qel/${h})
  set(old "")
  if(EXISTS ${to})
    file(READ ${to} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${to} "${text}")
  endif()
endforeach()
