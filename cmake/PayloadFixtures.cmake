# The payload fixtures the Windows test programs embed as resources, made at
# build time in a directory of the build tree:
# - tests/support/make-payloads.py's streams (NAME.bin), what they decode to
#   (NAME.plain) and their check records, good and malformed (NAME.chk);
# - sample.bin, sample.chk and sample.plain: the host packer's output for the
#   sample content, which the Windows decoder must give back exactly.
#
#   add_payload_fixtures(TARGET DIR)
#       a custom target that makes them in DIR.
#   embed_payload_fixtures(PROGRAM FIXTURES file.rc... [DEPENDS file...])
#       compiles the resource scripts into PROGRAM (add_cp932_resources),
#       their RCDATA names found in the fixtures' directory, and rebuilds
#       them when a fixture changes. FIXTURES is a target of
#       add_payload_fixtures, from this directory or another.
include_guard(GLOBAL)
include(Win32Resources)

function(add_payload_fixtures target dir)
    set(generator ${PROJECT_SOURCE_DIR}/tests/support/make-payloads.py)
    set(content ${PROJECT_SOURCE_DIR}/content/zq_scr2.mbl)
    # The names come from the generator, so that a fixture it gains is an
    # output here too (and reconfigures the build).
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${generator})
    execute_process(COMMAND ${UPDATER_PYTHON3} ${generator} --list
                    OUTPUT_VARIABLE names OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" names "${names}")
    list(TRANSFORM names PREPEND ${dir}/ OUTPUT_VARIABLE files)
    add_custom_command(
        OUTPUT ${files}
        COMMAND ${UPDATER_PYTHON3} ${generator} ${dir}
        DEPENDS ${generator}
        COMMENT "Making the payload fixtures in ${dir}"
        VERBATIM)
    set(sample ${dir}/sample.bin ${dir}/sample.chk ${dir}/sample.plain)
    add_custom_command(
        OUTPUT ${sample}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND paypack_host pack -f ${content} ${dir}/sample.bin --check ${dir}/sample.chk
        COMMAND ${CMAKE_COMMAND} -E copy ${content} ${dir}/sample.plain
        DEPENDS ${content} $<TARGET_FILE:paypack_host>
        COMMENT "Packing the sample content into ${dir}"
        VERBATIM)
    list(APPEND files ${sample})
    add_custom_target(${target} DEPENDS ${files})
    if(TARGET host_tools)
        add_dependencies(${target} host_tools)
    endif()
    set_target_properties(${target} PROPERTIES PAYLOAD_FIXTURES_DIR ${dir}
                                               PAYLOAD_FIXTURES_FILES "${files}")
endfunction()

function(embed_payload_fixtures program fixtures)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS")
    get_target_property(dir ${fixtures} PAYLOAD_FIXTURES_DIR)
    get_target_property(files ${fixtures} PAYLOAD_FIXTURES_FILES)
    add_cp932_resources(${program} ${arg_UNPARSED_ARGUMENTS} DEPENDS ${files} ${arg_DEPENDS})
    add_dependencies(${program} ${fixtures})
    target_include_directories(${program} PRIVATE ${dir})
endfunction()
