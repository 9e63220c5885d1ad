# Installation: headers, libraries, a CMake package config and pkg-config files,
# in components that become the Debian packages (cmake/DebianPackages.cmake).
#
# Layout under the prefix (GNUInstallDirs):
#   include/automation/        the run time's headers (abi.h for C hosts, the C++ helpers)
#   include/veltrox/           the library's public headers (veltrox.h and veltrox_batch.h
#                              for C hosts, the C++ classes); its internal headers stay behind
#   lib/libveltrox.so, lib/libveltrox-automation.so
#   lib/cmake/veltrox/         veltroxConfig.cmake, its version file and the exported targets
#   lib/pkgconfig/             veltrox.pc, veltrox-automation.pc, veltrox-c.pc, pendra.pc
#                              and pendra-qt.pc
#
# A CMake host writes find_package(veltrox) and links veltrox::veltrox (or only
# veltrox::automation to create objects by programmatic identifier); a host
# built otherwise asks pkg-config for veltrox or veltrox-automation (C++, with
# the C++ standard their headers need), or veltrox-c (the C headers only).
# Both are relocatable: nothing in them names the prefix they were installed to.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELTROX_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/veltrox)
set(VELTROX_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The names hosts use, also inside this build.
add_library(veltrox::veltrox ALIAS veltrox)
add_library(veltrox::automation ALIAS automation)

install(TARGETS automation veltrox
    EXPORT veltroxTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/automation/include/automation
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
    FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
# Each layer of the library contributes its public headers (<layer>/include/veltrox).
foreach(layer ${veltrox_layers})
    string(REPLACE "veltrox_" "" folder ${layer})
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/library/${folder}/include/veltrox)
        install(DIRECTORY ${PROJECT_SOURCE_DIR}/library/${folder}/include/veltrox
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
            FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
    endif()
endforeach()
install(FILES ${veltrox_generated_include}/veltrox/version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/veltrox COMPONENT dev)

# ---- CMake package ------------------------------------------------------------

install(EXPORT veltroxTargets
    NAMESPACE veltrox::
    DESTINATION ${VELTROX_CMAKE_INSTALL_DIR} COMPONENT dev)

set(veltrox_config_template ${PROJECT_BINARY_DIR}/packaging/veltroxConfig.cmake.in)
file(WRITE ${veltrox_config_template} [=[
# The VELTROX force/torque conversion library and its automation run time.
#   veltrox::veltrox     the library (its C headers veltrox/veltrox.h and veltrox/veltrox_batch.h, its C++ headers)
#   veltrox::automation  the run time: automation/abi.h, CreateObjectFromProgID, the C++ helpers
@PACKAGE_INIT@

include("${CMAKE_CURRENT_LIST_DIR}/veltroxTargets.cmake")
check_required_components(veltrox)
]=])
configure_package_config_file(${veltrox_config_template}
    ${PROJECT_BINARY_DIR}/packaging/veltroxConfig.cmake
    INSTALL_DESTINATION ${VELTROX_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/veltroxConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/packaging/veltroxConfig.cmake
    ${PROJECT_BINARY_DIR}/packaging/veltroxConfigVersion.cmake
    DESTINATION ${VELTROX_CMAKE_INSTALL_DIR} COMPONENT dev)

# ---- pkg-config -----------------------------------------------------------------

# The prefix as seen from the folder of the .pc files, so that the files stay
# right wherever the prefix is (cmake --install --prefix, DESTDIR, a moved tree).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(VELTROX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(VELTROX_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(VELTROX_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
    file(RELATIVE_PATH veltrox_pc_up "/prefix/${VELTROX_PKGCONFIG_INSTALL_DIR}" "/prefix")
    string(REGEX REPLACE "/$" "" veltrox_pc_up "${veltrox_pc_up}")
    set(VELTROX_PC_PREFIX "\${pcfiledir}/${veltrox_pc_up}")
    set(VELTROX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(VELTROX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# The C++ headers need the standard the libraries are built with (std::span
# and concepts among them); a compiler's default may be older.
set(VELTROX_PC_CXX_STANDARD "-std=c++${CMAKE_CXX_STANDARD}")

# Writes <name>.pc for the component and installs it.  CFLAGS are added to
# -I${includedir}.
function(veltrox_pkg_config name)
    cmake_parse_arguments(ARG "" "DESCRIPTION;VERSION;REQUIRES;CFLAGS;LIBS;COMPONENT" "" ${ARGN})
    set(requires "")
    if(ARG_REQUIRES)
        set(requires "Requires: ${ARG_REQUIRES}\n")
    endif()
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/${name}.pc @ONLY CONTENT [=[
prefix=@VELTROX_PC_PREFIX@
libdir=@VELTROX_PC_LIBDIR@
includedir=@VELTROX_PC_INCLUDEDIR@

Name: @name@
Description: @ARG_DESCRIPTION@
Version: @ARG_VERSION@
@requires@Cflags: -I${includedir}@ARG_CFLAGS@
Libs: -L${libdir} @ARG_LIBS@
]=])
    install(FILES ${PROJECT_BINARY_DIR}/packaging/${name}.pc
        DESTINATION ${VELTROX_PKGCONFIG_INSTALL_DIR} COMPONENT ${ARG_COMPONENT})
endfunction()

veltrox_pkg_config(veltrox-automation COMPONENT dev VERSION ${PROJECT_VERSION}
    DESCRIPTION "COM-compatible automation run time: objects, variants, dispatch, creation by programmatic identifier"
    CFLAGS " ${VELTROX_PC_CXX_STANDARD}" LIBS "-lveltrox-automation")
veltrox_pkg_config(veltrox COMPONENT dev VERSION ${PROJECT_VERSION}
    DESCRIPTION "Force/torque transducer conversion library (in-process automation server)"
    REQUIRES "veltrox-automation = ${PROJECT_VERSION}" LIBS "-lveltrox")
# For hosts written in C: automation/abi.h, veltrox/veltrox.h and
# veltrox/veltrox_batch.h, without the C++ standard (a C compiler refuses it).
veltrox_pkg_config(veltrox-c COMPONENT dev VERSION ${PROJECT_VERSION}
    DESCRIPTION "The C interfaces of the VELTROX library and its automation run time"
    LIBS "-lveltrox -lveltrox-automation")
if(TARGET pendra)
    veltrox_pkg_config(pendra COMPONENT dev VERSION ${PENDRA_VERSION}
        DESCRIPTION "Pendra, the force and torque vector visualizer control (in-process server)"
        REQUIRES "veltrox-automation = ${PROJECT_VERSION}" CFLAGS " -I\${includedir}/pendra"
        LIBS "-lpendra")
endif()
if(TARGET pendra_qt)
    veltrox_pkg_config(pendra-qt COMPONENT qt_dev VERSION ${PENDRA_VERSION}
        DESCRIPTION "PendraWidget, the Pendra control on a Qt form"
        REQUIRES "Qt6Widgets >= ${Qt6_VERSION}" CFLAGS " ${VELTROX_PC_CXX_STANDARD}"
        LIBS "-lpendra-qt")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Manuals.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)
