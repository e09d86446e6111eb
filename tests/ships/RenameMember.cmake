# Takes one member out of an archive and gives every function and variable it
# defines a prefix, so that a test program can link the toolchain's own
# version of functions that stub/runtime replaces, beside ours:
#
#   cmake -DARCHIVE=libgcc_eh.a -DMEMBER=unwind-dw2-fde.o -DPREFIX=libgcc_
#         -DAR=ar -DNM=nm -DOBJCOPY=objcopy -DOUT=renamed.o -P RenameMember.cmake
#
# Names are C names: ___register_frame_info (C's __register_frame_info)
# becomes _libgcc_register_frame_info (C's libgcc_register_frame_info).
cmake_minimum_required(VERSION 3.25)
get_filename_component(work ${OUT}.d ABSOLUTE)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${AR} x ${ARCHIVE} ${MEMBER} WORKING_DIRECTORY ${work}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${NM} --defined-only -g ${work}/${MEMBER}
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[0-9a-f]+ [A-Z] _[^\n]+" symbols "${symbols}")
set(renames "")
foreach(line IN LISTS symbols)
    string(REGEX REPLACE "^[0-9a-f]+ [A-Z] _" "" name "${line}")
    string(REGEX REPLACE "^_+" "" plain "${name}")
    string(APPEND renames "_${name} _${PREFIX}${plain}\n")
endforeach()
if(renames STREQUAL "")
    message(FATAL_ERROR "${ARCHIVE}(${MEMBER}) defines nothing")
endif()
file(WRITE ${work}/renames.txt "${renames}")
execute_process(COMMAND ${OBJCOPY} --redefine-syms=${work}/renames.txt ${work}/${MEMBER} ${OUT}
                COMMAND_ERROR_IS_FATAL ANY)
