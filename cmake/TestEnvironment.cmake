# What every test of the build sees of the machine.  The system's registry
# folder is an empty folder of the build's, never the machine's
# (/etc/veltrox-automation/registry): servers that an installed package
# registered there cannot change what a test finds or creates.  Tests that
# need a system folder with entries set AUTOMATION_SYSTEM_REGISTRY themselves.
#
#   veltrox_test_environment(<test>...)   gives these tests that environment
#   VELTROX_TEST_ENVIRONMENT_PROPERTY      the same as a property and its value
#                                          (for gtest_discover_tests PROPERTIES)
set(VELTROX_TEST_SYSTEM_REGISTRY ${PROJECT_BINARY_DIR}/test-environment/system-registry)
file(MAKE_DIRECTORY ${VELTROX_TEST_SYSTEM_REGISTRY})
set(VELTROX_TEST_ENVIRONMENT_PROPERTY
    ENVIRONMENT_MODIFICATION "AUTOMATION_SYSTEM_REGISTRY=set:${VELTROX_TEST_SYSTEM_REGISTRY}")

function(veltrox_test_environment)
    foreach(test IN LISTS ARGN)
        set_property(TEST ${test} APPEND PROPERTY
            ENVIRONMENT_MODIFICATION "AUTOMATION_SYSTEM_REGISTRY=set:${VELTROX_TEST_SYSTEM_REGISTRY}")
    endforeach()
endfunction()
