# Manual pages of the installed programs, written at build time from their
# --help texts (cmake/make_manual.cmake): veltrox and a page for each of its
# subcommands (veltrox-convert(1), ...), pendra-view and pendra-render.
set(VELTROX_MAN_DIR ${PROJECT_BINARY_DIR}/man)

# The sections that no --help text holds are in docs/man (make_manual.cmake);
# the registry's variables and folders name this build's system folder.
set(VELTROX_MAN_SECTIONS ${PROJECT_SOURCE_DIR}/docs/man)
configure_file(${VELTROX_MAN_SECTIONS}/registry.h2m.in ${VELTROX_MAN_DIR}/registry.h2m @ONLY)

# manual(TARGET target NAME page SUMMARY text COMPONENT component [SUBCOMMANDS] [REGISTRY])
function(veltrox_manual)
    cmake_parse_arguments(ARG "SUBCOMMANDS;REGISTRY" "TARGET;NAME;SUMMARY;COMPONENT" "" ${ARGN})
    set(out ${VELTROX_MAN_DIR}/${ARG_NAME})
    set(common "")
    if(ARG_REGISTRY)
        set(common ${VELTROX_MAN_DIR}/registry.h2m)
    endif()
    file(GLOB sections CONFIGURE_DEPENDS ${VELTROX_MAN_SECTIONS}/*.h2m)
    add_custom_command(OUTPUT ${out}/${ARG_NAME}.1.gz
        COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN_EXECUTABLE} -DGZIP=${GZIP_EXECUTABLE}
                -DPROGRAM=$<TARGET_FILE:${ARG_TARGET}> -DNAME=${ARG_NAME}
                -DVERSION=${PROJECT_VERSION} -DSUMMARY=${ARG_SUMMARY} -DOUT=${out}
                -DSECTIONS=${VELTROX_MAN_SECTIONS} -DCOMMON=${common}
                -DSUBCOMMANDS=${ARG_SUBCOMMANDS} -P ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake
        DEPENDS ${ARG_TARGET} ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake ${sections} ${common}
        COMMENT "Writing the manual pages of ${ARG_NAME}")
    add_custom_target(${ARG_NAME}_manual ALL DEPENDS ${out}/${ARG_NAME}.1.gz)
    install(DIRECTORY ${out}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT ${ARG_COMPONENT} FILES_MATCHING PATTERN "*.1.gz")
endfunction()

veltrox_manual(TARGET veltrox-cli NAME veltrox SUBCOMMANDS REGISTRY COMPONENT tools
    SUMMARY "force/torque transducer calibration files and conversions")
if(TARGET pendra-view)
    veltrox_manual(TARGET pendra-view NAME pendra-view COMPONENT view
        SUMMARY "watch force and torque vectors live, from a recording or a pipe")
endif()
if(TARGET pendra-plot)
    veltrox_manual(TARGET pendra-plot NAME pendra-plot COMPONENT view
        SUMMARY "draw a converted recording of forces and torques as a figure")
endif()
if(TARGET pendra-render)
    veltrox_manual(TARGET pendra-render NAME pendra-render COMPONENT view
        SUMMARY "draw one frame of the force and torque vector view into a PNG file")
endif()
