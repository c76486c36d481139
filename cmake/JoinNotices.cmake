# cmake -DOUT=<file> -DPARTS=<head;title;file;title;file...> -P JoinNotices.cmake
# Writes the notices head, then each licence text under its title, with
# Windows line ends (the file is read with Notepad). Missing files are named
# as missing rather than left out silently.
list(POP_FRONT PARTS head)
file(READ "${head}" text)
while(PARTS)
  list(POP_FRONT PARTS title path)
  string(APPEND text "\n\n==== ${title} ====\n\n")
  if(EXISTS "${path}")
    file(READ "${path}" body)
    string(APPEND text "${body}")
  else()
    message(FATAL_ERROR "third-party notice missing: ${path}")
  endif()
endwhile()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
