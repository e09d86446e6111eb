# Makes the Wine prefix window_test runs in at one DPI: fresh, with Wine's
# LogPixels set to the DPI, and Wine drawing the windows' frames itself (no
# window manager runs under Xvfb), so a screenshot shows what a player sees.
#
#   cmake -DWINE_RUN=cmake/wine-run -DPREFIX=DIR -DDPI=N -P dpi-prefix.cmake
file(REMOVE_RECURSE ${PREFIX})
foreach(setting
        "HKCU\\Control Panel\\Desktop;LogPixels;REG_DWORD;${DPI}"
        "HKCU\\Software\\Wine\\X11 Driver;Decorated;REG_SZ;N")
    list(GET setting 0 key)
    list(GET setting 1 value)
    list(GET setting 2 type)
    list(GET setting 3 data)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env WINE_RUN_PREFIX=${PREFIX}
                ${WINE_RUN} reg add ${key} /v ${value} /t ${type} /d ${data} /f
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "setting ${key}\\${value} in ${PREFIX}: exit ${status}")
    endif()
endforeach()
