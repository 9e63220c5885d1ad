# Debian binary packages of the installation, one per install component,
# split as Debian splits libraries:
#
#   libveltrox1       runtime   the run time, libveltrox and libpendra, and the
#                               system registration of the servers
#   libveltrox-dev    dev       headers, the CMake package, pkg-config files
#   veltrox           tools     the veltrox command, its manual pages and completion
#   python3-veltrox   python    the Python package
#   libpendra-qt1     qt        PendraWidget and its Designer plugin
#   libpendra-qt-dev  qt_dev    the widget's headers, CMake package and pkg-config file
#   pendra-view       view      pendra-view, pendra-plot and pendra-render
#
# Made by `cpack -G DEB` in a build configured for /usr (scripts/build-packages.sh).
# The libraries' install scripts record the servers in the system's registry
# (AUTOMATION_SYSTEM_REGISTRY_DIR) and remove them again.
set(VELTROX_MAINTAINER "Veltrox Developers <dev@veltrox.example>" CACHE STRING
    "The Maintainer of the Debian packages, as Name <address>")

set(CPACK_PACKAGE_NAME veltrox)
set(CPACK_PACKAGE_VENDOR "the VELTROX developers")
set(CPACK_PACKAGE_CONTACT ${VELTROX_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELTROX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Our own libraries, which dpkg-shlibdeps resolves through the shlibs files
# of the packages made in the same run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

# name component section "synopsis" "description" [depends...]
set(veltrox_components)
macro(veltrox_package name component section synopsis description)
    string(TOUPPER ${component} upper)
    list(APPEND veltrox_components ${component})
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${name})
    set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION ${section})
    set(CPACK_COMPONENT_${upper}_DESCRIPTION "${synopsis}\n${description}")
    set(CPACK_COMPONENT_${upper}_DEPENDS ${ARGN})
    # Every Debian package carries its copyright and changelog.
    install(FILES ${PROJECT_BINARY_DIR}/packaging/debian/copyright
                  ${PROJECT_BINARY_DIR}/packaging/debian/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
endmacro()

set(veltrox_blurb
    "VELTROX reads the XML calibration files of six-axis strain-gauge force/torque\n"
    "transducers and converts gauge voltages into forces and torques; Pendra draws\n"
    "them as vectors in a turnable 3-D view.")
string(CONCAT veltrox_blurb ${veltrox_blurb})
veltrox_package(libveltrox1 runtime libs "force/torque transducer conversion library"
    "${veltrox_blurb}\nThis package holds the shared libraries: the automation run time,\nthe VELTROX library and the Pendra control, registered for every user.")
veltrox_package(libveltrox-dev dev libdevel "force/torque transducer conversion library - development files"
    "${veltrox_blurb}\nThis package holds the headers, the CMake package and the pkg-config files." runtime)
veltrox_package(veltrox tools science "force/torque transducer calibration files and conversions"
    "${veltrox_blurb}\nThis package holds the veltrox command." runtime)
veltrox_package(python3-veltrox python python "force/torque transducer conversion library - Python 3"
    "${veltrox_blurb}\nThis package holds the Python 3 package veltrox." runtime)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy")
if(TARGET pendra_qt)
    veltrox_package(libpendra-qt1 qt libs "force and torque vector widget for Qt"
        "${veltrox_blurb}\nThis package holds PendraWidget and its Qt Designer plugin." runtime)
    veltrox_package(libpendra-qt-dev qt_dev libdevel "force and torque vector widget for Qt - development files"
        "${veltrox_blurb}\nThis package holds the headers, the CMake package and the\npkg-config file of PendraWidget." qt dev)
    set(CPACK_DEBIAN_QT_DEV_PACKAGE_DEPENDS "qt6-base-dev")
    veltrox_package(pendra-view view science "watch force and torque vectors live"
        "${veltrox_blurb}\nThis package holds pendra-view, pendra-plot and pendra-render." qt runtime)
endif()
set(CPACK_COMPONENTS_ALL ${veltrox_components})

# The copyright and changelog, written at configure time.
string(TIMESTAMP VELTROX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(debian_in ${PROJECT_SOURCE_DIR}/cmake/debian)
set(debian_out ${PROJECT_BINARY_DIR}/packaging/debian)
configure_file(${debian_in}/copyright.in ${debian_out}/copyright @ONLY)
configure_file(${debian_in}/changelog.in ${debian_out}/changelog @ONLY)
# Compressed as Debian wants it: at most, without a time stamp.
execute_process(COMMAND ${GZIP_EXECUTABLE} -9nc ${debian_out}/changelog
    OUTPUT_FILE ${debian_out}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

# The install scripts.  The servers are named by their installed files.
set(VELTROX_REGISTER_PROGRAM
    ${CMAKE_INSTALL_FULL_LIBEXECDIR}/veltrox-automation/$<TARGET_FILE_NAME:automation-register>)
set(VELTROX_REGISTERED_SERVERS ${CMAKE_INSTALL_FULL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:veltrox>)
if(TARGET pendra)
    string(APPEND VELTROX_REGISTERED_SERVERS
        " ${CMAKE_INSTALL_FULL_LIBDIR}/$<TARGET_SONAME_FILE_NAME:pendra>")
endif()
set(VELTROX_PYTHON_PACKAGE_DIR ${CMAKE_INSTALL_PREFIX}/${VELTROX_PYTHON_INSTALL_DIR}/veltrox)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-veltrox)
foreach(script runtime.postinst runtime.prerm runtime.postrm python.postinst python.prerm)
    string(REPLACE "." ";" parts ${script})
    list(GET parts 0 component)
    list(GET parts 1 kind)
    configure_file(${debian_in}/${script}.in ${debian_out}/${script}.configured @ONLY)
    file(GENERATE OUTPUT ${debian_out}/${component}/${kind}
        INPUT ${debian_out}/${script}.configured
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                         WORLD_READ WORLD_EXECUTE)
endforeach()
# The libraries' packages have the dynamic linker's cache renewed once dpkg is done.
file(WRITE ${debian_out}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${debian_out}/triggers
    ${debian_out}/runtime/postinst ${debian_out}/runtime/prerm ${debian_out}/runtime/postrm)
set(CPACK_DEBIAN_QT_PACKAGE_CONTROL_EXTRA ${debian_out}/triggers)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${debian_out}/python/postinst ${debian_out}/python/prerm)

include(CPack)
