cmake_minimum_required(VERSION 3.25)
# Writes the package's copyright file: the template with the font's licence
# text filled in, indented as the copyright format wants (a blank line
# becomes " .").
file(READ "${TEMPLATE}" template)
file(STRINGS "${FONT_LICENCE}" lines)
set(licence "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" stripped)
  if(stripped STREQUAL "")
    string(APPEND licence " .\n")
  else()
    string(APPEND licence " ${line}\n")
  endif()
endforeach()
string(REPLACE "@FONT_LICENCE@\n" "${licence}" text "${template}")
file(WRITE "${OUTPUT}" "${text}")
