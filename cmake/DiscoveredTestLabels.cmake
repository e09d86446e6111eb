# Labels for the tests gtest_discover_tests finds. Its PROPERTIES take one
# value each (a list is flattened into the property/value pairs), so a test
# that needs several labels (say e2e, wine and xvfb) gets them here instead:
# a script CTest runs after the discovery sets them on the target's tests.
#
#   discovered_test_labels(TARGET LABEL...)
function(discovered_test_labels target)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
    file(WRITE ${script}
         "if(${target}_TESTS)\n"
         "    set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${ARGN}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
