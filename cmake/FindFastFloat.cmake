# fast_float, the header-only number reader, where it ships no CMake package
# of its own (Debian's libfast-float-dev).  Defines FastFloat::fast_float.
#
# The headers carry no version number; the version asked for is checked by
# compiling what that version first offers: from_chars with a format (3.0).
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
include(FindPackageHandleStandardArgs)

find_path(FastFloat_INCLUDE_DIR NAMES fast_float/fast_float.h)
mark_as_advanced(FastFloat_INCLUDE_DIR)

if(FastFloat_INCLUDE_DIR AND NOT DEFINED FastFloat_HAS_FORMATS)
    cmake_push_check_state(RESET)
    set(CMAKE_REQUIRED_INCLUDES ${FastFloat_INCLUDE_DIR})
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles([=[
#include <fast_float/fast_float.h>
int main() {
    const char text[] = "1.5";
    double value = 0;
    return fast_float::from_chars(text, text + 3, value, fast_float::chars_format::general).ptr
               == text + 3 ? 0 : 1;
}
]=] FastFloat_HAS_FORMATS)
    cmake_pop_check_state()
endif()
if(FastFloat_HAS_FORMATS)
    set(FastFloat_VERSION 3.0)
endif()

find_package_handle_standard_args(FastFloat
    REQUIRED_VARS FastFloat_INCLUDE_DIR FastFloat_HAS_FORMATS
    VERSION_VAR FastFloat_VERSION)

if(FastFloat_FOUND AND NOT TARGET FastFloat::fast_float)
    add_library(FastFloat::fast_float INTERFACE IMPORTED)
    set_target_properties(FastFloat::fast_float PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES ${FastFloat_INCLUDE_DIR})
endif()
