# Writes the manual page of one program, or of each subcommand of it, from
# its --help text with help2man, compressed as Debian keeps manual pages.
#
#   cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=<path> -DNAME=<page name>
#         -DVERSION=<version> -DSUMMARY=<one line> -DOUT=<folder>
#         -DSECTIONS=<folder> [-DCOMMON=<file>] [-DSUBCOMMANDS=ON] -P make_manual.cmake
#
# The sections that no --help text holds (EXAMPLES, EXIT STATUS, ENVIRONMENT,
# FILES, SEE ALSO) come from SECTIONS/<page>.h2m, in help2man's include
# format; COMMON (the registry's variables and folders) is added to every
# page.  With SUBCOMMANDS the subcommands are those listed under
# "Subcommands:" in the program's --help; each gets the page NAME-<subcommand>
# whose SEE ALSO names the program's page, and the program's page names each
# of theirs; SECTIONS/<NAME>-see-also.h2m is added to every SEE ALSO.
set(ENV{QT_QPA_PLATFORM} offscreen) # Qt programs answer --help without a display
set(ENV{LC_ALL} C.UTF-8)

function(run_help2man program name summary page include)
    set(options --no-info --no-discard-stderr "--version-string=${VERSION}" "--name=${summary}"
                "--section=1" "--source=VELTROX ${VERSION}" "--manual=VELTROX Manual")
    if(include)
        list(APPEND options "--include=${include}")
    endif()
    execute_process(COMMAND ${HELP2MAN} ${options} "${program}"
        OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE error)
    if(NOT rc EQUAL 0 OR text STREQUAL "")
        message(FATAL_ERROR "help2man ${program}: ${error}")
    endif()
    # The title names the page (help2man would take the program's first word).
    string(TOUPPER "${name}" title)
    string(REGEX REPLACE "\n\\.TH [^ ]+ " "\n.TH ${title} " text "${text}")
    # The name line, which whatis and apropos read, names the page too.
    string(REGEX REPLACE "\n\\.SH NAME\n[^\n]* \\\\- " "\n.SH NAME\n${name} \\\\- " text "${text}")
    file(WRITE ${page} "${text}")
    execute_process(COMMAND ${GZIP} -9nf ${page} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot compress ${page}")
    endif()
endfunction()

# The include file of one page: its own sections, the common ones, and SEE
# ALSO with the pages named in `see` before the program's own list.
function(page_sections name see out_file)
    set(text "")
    if(EXISTS ${SECTIONS}/${name}.h2m)
        file(READ ${SECTIONS}/${name}.h2m text)
    endif()
    if(COMMON)
        file(READ ${COMMON} common)
        string(APPEND text "${common}")
    endif()
    set(also "${see}")
    if(EXISTS ${SECTIONS}/${NAME}-see-also.h2m)
        file(READ ${SECTIONS}/${NAME}-see-also.h2m more)
        string(APPEND also "${more}")
    endif()
    if(also AND NOT text MATCHES "\\[SEE ALSO\\]")
        string(APPEND text "[SEE ALSO]\n${also}")
    endif()
    set(${out_file} ${OUT}/${name}.h2m PARENT_SCOPE)
    file(WRITE ${OUT}/${name}.h2m "${text}")
endfunction()

file(MAKE_DIRECTORY ${OUT})
set(see_also "")
if(SUBCOMMANDS)
    execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} --help failed")
    endif()
    string(REGEX MATCH "\nSubcommands:\n(  [^\n]*\n)+" section "${help}")
    string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "${section}")
    if(NOT names)
        message(FATAL_ERROR "${PROGRAM} --help lists no subcommands")
    endif()
    set(pages "")
    foreach(entry ${names})
        string(STRIP "${entry}" sub)
        string(REGEX MATCH "\n  ${sub} +([^\n]*)" line "${section}")
        set(what "${CMAKE_MATCH_1}")
        page_sections("${NAME}-${sub}" "\\fB${NAME}\\fR(1),\n" include)
        run_help2man("${PROGRAM} ${sub}" "${NAME}-${sub}" "${what}"
                     ${OUT}/${NAME}-${sub}.1 "${include}")
        list(APPEND pages "\\fB${NAME}-${sub}\\fR(1)")
    endforeach()
    list(JOIN pages ",\n" pages)
    set(see_also "Each subcommand has a page of its own:\n${pages}.\n.PP\n")
endif()
page_sections("${NAME}" "${see_also}" include)
run_help2man("${PROGRAM}" "${NAME}" "${SUMMARY}" ${OUT}/${NAME}.1 "${include}")
