# The Python package's test (cmake -P; the variables come from CMakeLists.txt):
#  1. cmake --install of the build into WORK_DIR/prefix;
#  2. the libraries of the prefix registered into WORK_DIR/registry;
#  3. pytest on the tests of this folder, with veltrox imported from the prefix.
# pytest's exit code 5 (no tests collected) fails the test like any other.
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR TESTS_DIR WORK_DIR PYTHON PYTHON_DIR INSTALL_LIBDIR INSTALL_BINDIR)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "run_python_tests.cmake needs -D${var}=...")
    endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(registry ${WORK_DIR}/registry)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run expect)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc STREQUAL "${expect}")
        string(JOIN " " command ${ARGN})
        message(FATAL_ERROR "${command}\nexited with ${rc}\n--- output:\n${out}\n--- errors:\n${err}")
    endif()
endfunction()

set(config_args)
if(CONFIG)
    set(config_args --config ${CONFIG})
endif()
run(0 ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})
if(NOT EXISTS ${prefix}/${PYTHON_DIR}/veltrox/__init__.py)
    message(FATAL_ERROR "cmake --install did not install the package into ${PYTHON_DIR}")
endif()

set(ENV{AUTOMATION_REGISTRY} ${registry})
run(0 ${prefix}/${INSTALL_BINDIR}/veltrox register)

# Libraries built with AddressSanitizer need its run time loaded first into
# the interpreter, which is not built with it; Python's own allocations are
# not this project's leaks.
if(SANITIZER_RUNTIME)
    set(ENV{LD_PRELOAD} ${SANITIZER_RUNTIME})
    set(ENV{ASAN_OPTIONS} "detect_leaks=0:abort_on_error=1")
endif()

# The control registers itself through its own entry point, as a host's
# installer would call it.
if(EXISTS ${prefix}/${INSTALL_LIBDIR}/libpendra.so)
    # (No semicolons: run() passes its arguments on as a CMake list.)
    run(0 ${PYTHON} -c
        "import sys, ctypes\nsys.exit(ctypes.CDLL(sys.argv[1]).DllRegisterServer() != 0)"
        ${prefix}/${INSTALL_LIBDIR}/libpendra.so)
endif()

set(ENV{PYTHONPATH} ${prefix}/${PYTHON_DIR})
set(ENV{PYTHONDONTWRITEBYTECODE} 1)
set(ENV{VELTROX_TEST_PREFIX} ${prefix})
set(ENV{VELTROX_TEST_BUILD} ${BUILD_DIR})
execute_process(
    COMMAND ${PYTHON} -m pytest -p no:cacheprovider -q -rs ${TESTS_DIR}
    WORKING_DIRECTORY ${WORK_DIR}
    RESULT_VARIABLE rc)
if(rc EQUAL 5)
    message(FATAL_ERROR "pytest collected no tests in ${TESTS_DIR}")
elseif(NOT rc EQUAL 0)
    message(FATAL_ERROR "pytest failed (exit code ${rc})")
endif()
