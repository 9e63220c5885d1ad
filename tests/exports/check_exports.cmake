# The symbols a shared library exports (cmake -P, with -DLIBRARY=... -DNM=...
# -DAPI=<regular expression> [-DWANTED=<list>] [-DINTERNAL=<regular
# expression>]): every defined dynamic symbol
# is one of its entry points, C functions and data, or its public C++ API
# (API, which also covers the API's virtual tables and type information).
# Weak or unique instantiations of templates (the standard library's, the run
# time's templates over our public classes) are the compiler's; they pass,
# unless they name an internal part.  No symbol of any kind names a detail
# namespace or another internal part (INTERNAL adds the library's own, which
# may share a namespace with its API).  Each of WANTED must be there.
foreach(var LIBRARY NM API)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_exports.cmake needs -D${var}=...")
    endif()
endforeach()
execute_process(COMMAND ${NM} -DC --defined-only ${LIBRARY}
    OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR table STREQUAL "")
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
get_filename_component(name_of_library ${LIBRARY} NAME)

# Internal parts: detail namespaces (not the standard library's __detail),
# anonymous namespaces, the XML layer, the library's helpers and internals.
set(internal "^detail::|[^_]detail::|\\(anonymous namespace\\)|xmldoc::|mdlPublic::|veltrox::scripts::|CalibrationInternals|veltrox::Axis|veltrox::Compensation|SampleKernel|user_locale")
if(INTERNAL)
    string(APPEND internal "|${INTERNAL}")
endif()

string(REPLACE "\n" ";" lines "${table}")
set(strays)
foreach(line ${lines})
    if(NOT line MATCHES "^[0-9a-f]+ ([A-Za-z]) (.*)$")
        continue()
    endif()
    set(kind ${CMAKE_MATCH_1})
    set(symbol "${CMAKE_MATCH_2}")
    # AddressSanitizer marks each exported global with an indicator of its own;
    # the sanitizers' other records are theirs.
    if(symbol MATCHES "^__odr_asan\\.(.*)$")
        set(symbol "${CMAKE_MATCH_1}")
    elseif(symbol MATCHES "^__(asan|ubsan|tsan)")
        continue()
    endif()
    if(symbol MATCHES "${internal}")
        list(APPEND strays "${line}")
    elseif(symbol MATCHES "${API}")
        continue()
    elseif(NOT kind MATCHES "^[VWu]$")
        list(APPEND strays "${line}")
    endif()
endforeach()
if(strays)
    string(REPLACE ";" "\n" strays "${strays}")
    message(FATAL_ERROR "${name_of_library} exports symbols outside its API:\n${strays}")
endif()
foreach(wanted ${WANTED})
    string(FIND "${table}" "${wanted}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${name_of_library} does not export ${wanted}")
    endif()
endforeach()
message(STATUS "${name_of_library}: only its API is exported")
