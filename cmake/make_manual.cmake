# Writes the manual page of one program, or of each subcommand of it, from
# its --help text with help2man, compressed as Debian keeps manual pages.
#
#   cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=<path> -DNAME=<page name>
#         -DVERSION=<version> -DSUMMARY=<one line> -DOUT=<folder>
#         [-DSUBCOMMANDS=ON] -P make_manual.cmake
#
# With SUBCOMMANDS the subcommands are those listed under "Subcommands:" in
# the program's --help; each gets the page NAME-<subcommand>, and the page of
# the program lists them under SEE ALSO.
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
        run_help2man("${PROGRAM} ${sub}" "${NAME}-${sub}" "${what}"
                     ${OUT}/${NAME}-${sub}.1 "")
        list(APPEND pages "\\fB${NAME}-${sub}\\fR(1)")
    endforeach()
    list(JOIN pages ",\n" pages)
    set(see_also ${OUT}/${NAME}.h2m)
    file(WRITE ${see_also} "[SEE ALSO]\nEach subcommand has a page of its own:\n${pages}.\n")
endif()
run_help2man("${PROGRAM}" "${NAME}" "${SUMMARY}" ${OUT}/${NAME}.1 "${see_also}")
