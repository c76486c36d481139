# Copies the text file IN to OUT with Windows line ends (CR LF), as Notepad
# and the installer's licence page show it: cmake -DIN=... -DOUT=... -P crlf_text.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
