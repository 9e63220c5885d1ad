# Manual pages of the installed programs, written at build time from their
# --help texts (cmake/make_manual.cmake): veltrox and a page for each of its
# subcommands (veltrox-convert(1), ...), pendra-view and pendra-render.
set(VELTROX_MAN_DIR ${PROJECT_BINARY_DIR}/man)

# manual(TARGET target NAME page SUMMARY text COMPONENT component [SUBCOMMANDS])
function(veltrox_manual)
    cmake_parse_arguments(ARG "SUBCOMMANDS" "TARGET;NAME;SUMMARY;COMPONENT" "" ${ARGN})
    set(out ${VELTROX_MAN_DIR}/${ARG_NAME})
    add_custom_command(OUTPUT ${out}/${ARG_NAME}.1.gz
        COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${HELP2MAN_EXECUTABLE} -DGZIP=${GZIP_EXECUTABLE}
                -DPROGRAM=$<TARGET_FILE:${ARG_TARGET}> -DNAME=${ARG_NAME}
                -DVERSION=${PROJECT_VERSION} -DSUMMARY=${ARG_SUMMARY} -DOUT=${out}
                -DSUBCOMMANDS=${ARG_SUBCOMMANDS} -P ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake
        DEPENDS ${ARG_TARGET} ${PROJECT_SOURCE_DIR}/cmake/make_manual.cmake
        COMMENT "Writing the manual pages of ${ARG_NAME}")
    add_custom_target(${ARG_NAME}_manual ALL DEPENDS ${out}/${ARG_NAME}.1.gz)
    install(DIRECTORY ${out}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT ${ARG_COMPONENT} FILES_MATCHING PATTERN "*.1.gz")
endfunction()

veltrox_manual(TARGET veltrox-cli NAME veltrox SUBCOMMANDS COMPONENT tools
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
