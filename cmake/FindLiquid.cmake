# liquid-dsp, the signal processing library (Debian's libliquid-dev), where it
# ships no CMake package of its own.  Defines Liquid::liquid.
find_path(Liquid_INCLUDE_DIR NAMES liquid/liquid.h)
find_library(Liquid_LIBRARY NAMES liquid)
if(Liquid_INCLUDE_DIR AND EXISTS ${Liquid_INCLUDE_DIR}/liquid/liquid.h)
    file(STRINGS ${Liquid_INCLUDE_DIR}/liquid/liquid.h version_line
         REGEX "^#define LIQUID_VERSION +\"[0-9.]+\"")
    string(REGEX MATCH "[0-9.]+" Liquid_VERSION "${version_line}")
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Liquid REQUIRED_VARS Liquid_LIBRARY Liquid_INCLUDE_DIR
                                  VERSION_VAR Liquid_VERSION)
if(Liquid_FOUND AND NOT TARGET Liquid::liquid)
    add_library(Liquid::liquid UNKNOWN IMPORTED)
    set_target_properties(Liquid::liquid PROPERTIES
        IMPORTED_LOCATION ${Liquid_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${Liquid_INCLUDE_DIR})
endif()
mark_as_advanced(Liquid_INCLUDE_DIR Liquid_LIBRARY)
