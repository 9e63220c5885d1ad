# Installs the Python package (run by cmake --install; the VELTROX_PY_*
# variables come from the install code before it in bindings/python).
#
# The folder is decided now, not when configuring: the configured one for the
# configured prefix or when set by hand, else the folder that the
# interpreter searches under the prefix installed to (install_folder.py), so
# that `cmake --install BUILD --prefix /usr/local` of a tree configured for
# another prefix puts the package where /usr/local's interpreter looks.
# _location.py, written here, names the library folder relative to the
# package folder.
set(python_dir "${VELTROX_PY_CONFIGURED_DIR}")
if(NOT VELTROX_PY_DIR_BY_HAND AND NOT CMAKE_INSTALL_PREFIX STREQUAL VELTROX_PY_CONFIGURED_PREFIX
   AND EXISTS "${VELTROX_PY_INTERPRETER}")
    execute_process(COMMAND "${VELTROX_PY_INTERPRETER}" -I "${VELTROX_PY_FOLDER_SCRIPT}"
                            "${CMAKE_INSTALL_PREFIX}"
        OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(rc EQUAL 0 AND found)
        set(python_dir "${found}")
    endif()
endif()
set(package_dir "${python_dir}/veltrox")

set(library_folder "${VELTROX_PY_LIBRARY_FOLDER}")
if(library_folder STREQUAL "")
    file(RELATIVE_PATH library_folder "/prefix/${package_dir}" "/prefix/${VELTROX_PY_LIBDIR}")
endif()
file(WRITE "${VELTROX_PY_LOCATION}"
"# Written by the installation: where the package finds the libraries.
LIBRARY_FOLDER = \"${library_folder}\"
RUNTIME_LIBRARY = \"${VELTROX_PY_RUNTIME_LIBRARY}\"
SERVER_LIBRARY = \"${VELTROX_PY_SERVER_LIBRARY}\"
VERSION = \"${VELTROX_PY_VERSION}\"
")
set(files ${VELTROX_PY_FILES} "${VELTROX_PY_LOCATION}")
list(REMOVE_ITEM files "")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${package_dir}" TYPE FILE FILES ${files})
foreach(level ${VELTROX_PY_LEVELS})
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${package_dir}/${level}" TYPE FILE
         FILES ${VELTROX_PY_FILES_${level}})
endforeach()
