# Every package the build uses, each required with the oldest version it is
# known to build with (those of Debian 12, scripts/install-deps.sh), so that a
# missing or old package stops the configuration with its name instead of
# failing later at compile time.  The targets found here serve every folder.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

find_package(Threads REQUIRED)
find_package(LibXml2 2.9 REQUIRED)
# The veltrox command and the recording format.
find_package(CLI11 2.1 CONFIG REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(dragonbox 1.1 CONFIG REQUIRED)
find_package(FastFloat 3.0 REQUIRED)
# HDF5 files of converted recordings.
find_package(HDF5 1.10 REQUIRED COMPONENTS C)

if(VELTROX_BUILD_VISUALIZER)
    set(veltrox_qt_components Core Gui Widgets Svg)
    if(VELTROX_BUILD_DESIGNER_PLUGIN OR VELTROX_BUILD_TESTS)
        list(APPEND veltrox_qt_components UiPlugin)
    endif()
    if(VELTROX_BUILD_TESTS)
        list(APPEND veltrox_qt_components Test Xml)
    endif()
    find_package(Qt6 6.4 REQUIRED COMPONENTS ${veltrox_qt_components})
endif()
if(VELTROX_BUILD_TESTS)
    find_package(GTest 1.12 REQUIRED)
endif()
if(VELTROX_BUILD_BENCH)
    find_package(benchmark 1.7 REQUIRED)
endif()
# The manual pages are written from the programs' --help texts.
find_program(HELP2MAN_EXECUTABLE help2man REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
