# The symbols libpendra.so exports (cmake -P, with -DLIBRARY=... -DNM=...):
# the four entry points, the five identifiers of pendra.h and the C++ API of
# the control and its framework, and nothing of ours besides; the weak
# instantiations of standard library templates are the compiler's, not ours.
# The members that hosts call must all be there.
foreach(var LIBRARY NM)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "check_exports.cmake needs -D${var}=...")
    endif()
endforeach()
execute_process(COMMAND ${NM} -DC --defined-only ${LIBRARY}
    OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(strays)
foreach(line ${lines})
    if(NOT line MATCHES "^[0-9a-f]+ ([A-Za-z]) (.*)$")
        continue()
    endif()
    set(kind ${CMAKE_MATCH_1})
    set(name "${CMAKE_MATCH_2}")
    if(name MATCHES "^(Dll(GetClassObject|CanUnloadNow|RegisterServer|UnregisterServer)|LIBID_PENDRALib|DIID__DPendra|DIID__DPendraEvents|CLSID_Pendra|CLSID_PendraPropPage)$")
        continue()
    endif()
    # The sanitizers' own records of instrumented globals.
    if(name MATCHES "^__(odr_asan|asan|ubsan|tsan)")
        continue()
    endif()
    # Our API, its virtual tables and type information.
    if(name MATCHES "^((vtable for|typeinfo for|typeinfo name for|VTT for|non-virtual thunk to) )?(pendra|control)::")
        continue()
    endif()
    # Weak or unique instantiations of templates (the standard library's, and
    # DispatchObject<CPendraCtrl> of the run time's header).
    if(kind MATCHES "^[VWu]$")
        continue()
    endif()
    list(APPEND strays "${line}")
endforeach()
if(strays)
    string(REPLACE ";" "\n" strays "${strays}")
    message(FATAL_ERROR "libpendra.so exports symbols outside its API:\n${strays}")
endif()
foreach(wanted
        "pendra::CPendraCtrl::CreateInstance()"
        "pendra::CPendraCtrl::Interface()"
        "pendra::CPendraPropPage::PageTemplate()"
        "control::Control::InitNew()"
        "control::Control::Draw("
        "control::Control::SendPointer("
        "control::PropertyBag::FromText("
        "control::PropertyBag::ToText"
        "control::TranslateColor(")
    string(FIND "${table}" "${wanted}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "libpendra.so does not export ${wanted}")
    endif()
endforeach()
# The scene shares the namespace of the API but is not part of it.
foreach(hidden "pendra::CVectorScene::" "pendra::CVector3::")
    string(FIND "${table}" "${hidden}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "libpendra.so exports ${hidden}")
    endif()
endforeach()
