# Writes the user's guide that goes with the documentation of the veltrox
# command: the README's parts for users (everything before "## Layout", the
# part for those who work on the sources), under a title of its own.
#
#   cmake -DREADME=<README.md> -DOUT=<guide.md> -P make_guide.cmake
file(READ ${README} text)
string(FIND "${text}" "\n## Layout\n" end)
if(end EQUAL -1)
    message(FATAL_ERROR "${README}: no \"## Layout\" heading to end the user's part at")
endif()
string(SUBSTRING "${text}" 0 ${end} guide)
string(REGEX REPLACE "^# [^\n]*\n" "# VELTROX and Pendra: the user's guide\n" guide "${guide}")
file(WRITE ${OUT} "${guide}\n")
