# Registers the installation test: install this build into a temporary prefix,
# build the hosts of this folder against it, register the library into a
# temporary registry and run the hosts (run_install_test.cmake).  The hosts are
# compiled with this build's compilers and flags, so that under the sanitizers
# they carry the same run time as the libraries they load.
# The hosts are also built with the other compiler (clang for a GCC build, GCC
# for a clang build), except under the sanitizers.
set(install_test_other_compilers)
if(NOT CMAKE_C_FLAGS MATCHES "-fsanitize" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        find_program(VELTROX_OTHER_C_COMPILER NAMES clang clang-14)
        find_program(VELTROX_OTHER_CXX_COMPILER NAMES clang++ clang++-14)
    else()
        find_program(VELTROX_OTHER_C_COMPILER NAMES gcc)
        find_program(VELTROX_OTHER_CXX_COMPILER NAMES g++)
    endif()
    if(VELTROX_OTHER_C_COMPILER AND VELTROX_OTHER_CXX_COMPILER)
        set(install_test_other_compilers -DOTHER_C_COMPILER=${VELTROX_OTHER_C_COMPILER}
                                         -DOTHER_CXX_COMPILER=${VELTROX_OTHER_CXX_COMPILER})
    endif()
endif()
# Without sanitizers (which bring their own allocator), the C host also runs
# under valgrind: it must run clean.
set(install_test_valgrind)
if(NOT CMAKE_C_FLAGS MATCHES "-fsanitize")
    find_program(VALGRIND_EXECUTABLE valgrind)
    if(VALGRIND_EXECUTABLE)
        set(install_test_valgrind ${VALGRIND_EXECUTABLE})
    endif()
endif()
add_test(NAME veltrox_install_hosts
    COMMAND ${CMAKE_COMMAND}
        -DBUILD_DIR=${PROJECT_BINARY_DIR}
        -DHOSTS_SOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}
        -DWORK_DIR=${PROJECT_BINARY_DIR}/install-test
        -DINSTALL_LIBDIR=${CMAKE_INSTALL_LIBDIR}
        -DINSTALL_BINDIR=${CMAKE_INSTALL_BINDIR}
        -DCONFIG=$<CONFIG>
        "-DGENERATOR=${CMAKE_GENERATOR}"
        -DC_COMPILER=${CMAKE_C_COMPILER}
        -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
        "-DC_FLAGS=${CMAKE_C_FLAGS}"
        "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
        "-DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}"
        -DEXAMPLE=${PROJECT_SOURCE_DIR}/examples/calibrations/ft-sensor-6axis.xml
        ${install_test_other_compilers}
        "-DVALGRIND=${install_test_valgrind}"
        -P ${CMAKE_CURRENT_LIST_DIR}/run_install_test.cmake)
veltrox_test_environment(veltrox_install_hosts)
