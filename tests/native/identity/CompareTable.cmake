# Regenerates the code page 932 table and fails when it differs from the
# committed one, naming the command that brings the committed one up to date.
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${FRESH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${FRESH}
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${COMMITTED} is not what ${GENERATOR} writes; run: ${GENERATOR} ${COMMITTED}")
endif()
