# The source folders form one-way layers: a file may include headers of its
# own folder and of folders on a lower layer, never of a higher one or of
# another folder on its own layer. Run as `cmake -DSRC=<src folder> -P
# layers.cmake`; fails listing every include that breaks the order.
#
#   driver                          the program: command line, runs, reports
#   parser                          script structure, the static check
#   front  interp  builtins         tokens | execution | builtin families
#   value                           values, errors, texts shared by all
#   io                              console writes, reading files, the logger
set(rank_io 0)
set(rank_value 1)
set(rank_front 2)
set(rank_interp 2)
set(rank_builtins 2)
set(rank_parser 3)
set(rank_driver 4)

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
set(problems "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" from ${file})
  if(NOT DEFINED rank_${from})
    string(APPEND problems "  ${file}: folder ${from} has no layer\n")
    continue()
  endif()
  file(STRINGS ${SRC}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
    if(NOT header MATCHES "/")
      continue()  # a header beside the file
    endif()
    string(REGEX MATCH "^[^/]+" to ${header})
    if(to STREQUAL from OR NOT DEFINED rank_${to})
      continue()
    endif()
    if(NOT rank_${to} LESS rank_${from})
      string(APPEND problems "  ${file} includes ${header}\n")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "includes against the layer order:\n${problems}")
endif()
