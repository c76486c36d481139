# cmake -DPAGE=<page sources> -DOUT=<dir> -P JoinPage.cmake (or include()d
# with PAGE and OUT set)
#
# Makes the page as it is served from its sources: the files of PAGE (the
# document and the style sheet) as they are, and app.js joined from the parts
# in PAGE/script in the order of their numbered names, one classic script
# whose 'use strict' opens the first part and so covers every part.
foreach(var PAGE OUT)
  if(NOT ${var})
    message(FATAL_ERROR "JoinPage: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(GLOB page_files LIST_DIRECTORIES false "${PAGE}/*")
file(COPY ${page_files} DESTINATION "${OUT}")

file(GLOB script_parts "${PAGE}/script/*.js")
list(SORT script_parts)
if(NOT script_parts)
  message(FATAL_ERROR "JoinPage: no script parts in ${PAGE}/script")
endif()
set(script "")
foreach(part IN LISTS script_parts)
  file(READ "${part}" text)
  # A part that does not end its last line would run into the next part.
  if(NOT text MATCHES "\n$")
    message(FATAL_ERROR "JoinPage: ${part} does not end with a line break")
  endif()
  if(NOT script STREQUAL "")
    string(APPEND script "\n")
  endif()
  string(APPEND script "${text}")
endforeach()
if(NOT script MATCHES "^(//[^\n]*\n)*'use strict';\n")
  message(FATAL_ERROR "JoinPage: the first script part must open with 'use strict'")
endif()
file(WRITE "${OUT}/app.js" "${script}")
