# Resource scripts stay UTF-8 in the tree like every source. windres reads its
# input in the code page given by -c (932, set in the toolchain), so each
# script is converted to code page 932 at build time first; see
# rc-to-cp932.py for why that is more than a plain iconv.
#
#   add_cp932_resources(TARGET file.rc... [DEPENDS file...])
#
# Relative paths in a script (RCDATA "payload.bin", ICON "x.ico") are looked
# up in the script's own source directory, then in the current binary
# directory, where build-time files such as packed payloads live. DEPENDS
# names files the scripts include, so that a change to them rebuilds.
include_guard(GLOBAL)
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(UPDATER_ICONV iconv REQUIRED)
# Found once, used from every directory (find_package's result is scoped to
# the directory that included this file first).
set(UPDATER_PYTHON3 ${Python3_EXECUTABLE} CACHE INTERNAL "Python for build-time scripts")

function(add_cp932_resources target)
    set(converter ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/rc-to-cp932.py)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DEPENDS")
    foreach(script IN LISTS arg_UNPARSED_ARGUMENTS)
        get_filename_component(source ${script} ABSOLUTE)
        get_filename_component(source_dir ${source} DIRECTORY)
        get_filename_component(name ${source} NAME_WE)
        set(converted ${CMAKE_CURRENT_BINARY_DIR}/cp932/${target}/${name}.rc)
        add_custom_command(
            OUTPUT ${converted}
            COMMAND ${UPDATER_PYTHON3} ${converter} ${source} ${converted}
            DEPENDS ${source} ${converter}
            COMMENT "Converting ${script} to code page 932"
            VERBATIM)
        set_source_files_properties(${converted} PROPERTIES
            OBJECT_DEPENDS "${arg_DEPENDS}"
            INCLUDE_DIRECTORIES "${source_dir};${CMAKE_CURRENT_BINARY_DIR}")
        target_sources(${target} PRIVATE ${converted})
    endforeach()
endfunction()
