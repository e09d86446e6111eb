# How the program is built small and reproducibly: the stub (the executable
# without its payload) is what every player downloads on top of the data.
#
#   updater_stub_build(TARGET [FOR_SPEED LIBRARY...])
#
# TARGET is linked with copies of the static and object libraries of ours
# that it uses (directly or through other libraries), named <library>_stub.
# The copies and TARGET are compiled and linked
# - at -Oz, which saves bytes where -Os would spend them for speed (a call
#   where -Os would inline a copy, for one). The libraries named after
#   FOR_SPEED keep the build type's level, and link-time optimisation keeps
#   each function's level: the decoder is not to get slower;
# - with the win32 thread-model flavour of the mingw-w64 driver, whose C++
#   runtime needs no winpthread: the program has one thread. GoogleTest needs
#   the posix flavour (std::mutex), so the test programs keep the toolchain's
#   compiler and link the original libraries;
# - with link-time optimisation across the whole program. The copies are what
#   keeps that out of the tests: with mingw-w64's linker, objects with and
#   without LTO code that share inline functions do not link together;
# - stripped, unused sections dropped, no time stamp in the PE header, and no
#   build path in the binary, so that two builds of the same sources in
#   different directories on different days give the same bytes.
#
# The copies are made at the end of the calling directory, so that what is
# added to TARGET or its libraries after the call is in them too. A copy has
# its original's sources, compile settings and usage requirements.
include_guard(GLOBAL)

# The same driver's win32 flavour where the compiler names its flavour.
string(REGEX REPLACE "-posix$" "-win32" _stub_cxx_guess "${CMAKE_CXX_COMPILER}")
if(_stub_cxx_guess STREQUAL CMAKE_CXX_COMPILER)
    set(_stub_cxx_guess i686-w64-mingw32-g++-win32)
endif()
find_program(UPDATER_STUB_CXX NAMES ${_stub_cxx_guess} REQUIRED
    DOC "The mingw-w64 C++ driver of the win32 thread model, which builds the program")

# The launcher and the compile options shared by the program and its
# libraries. The paths of the two trees are replaced by fixed names wherever
# the compiler would record them.
macro(_updater_stub_settings)
    set(launcher ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/with-compiler ${UPDATER_STUB_CXX})
    set(stub_size_option -Oz)
    set(stub_options -flto -ffile-prefix-map=${CMAKE_SOURCE_DIR}=src
                     -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
endmacro()

function(updater_stub_build target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" FOR_SPEED)
    _updater_stub_settings()
    set_target_properties(${target} PROPERTIES
        CXX_COMPILER_LAUNCHER "${launcher}"
        CXX_LINKER_LAUNCHER "${launcher}")
    target_compile_options(${target} PRIVATE ${stub_options} ${stub_size_option})
    target_link_options(${target} PRIVATE -flto ${stub_size_option} -s -Wl,--gc-sections -Wl,--no-insert-timestamp
        -Wl,--disable-auto-import)
    # A deferred call's arguments are evaluated when it runs: bind the name now.
    cmake_language(EVAL CODE
        "cmake_language(DEFER CALL _updater_stub_libraries [[${target}]] [[${arg_FOR_SPEED}]])")
endfunction()

# Appends to OUT every static or object library of this project that TARGET
# links, however indirectly.
function(_updater_stub_collect target out)
    set(found ${${out}})
    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS direct interface)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(NOT TARGET ${item} OR item IN_LIST found)
            continue()
        endif()
        get_target_property(type ${item} TYPE)
        get_target_property(imported ${item} IMPORTED)
        if(type MATCHES "^(STATIC|OBJECT)_LIBRARY$" AND NOT imported)
            list(APPEND found ${item})
            _updater_stub_collect(${item} found)
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Renames, in the link list VAR, every library of LIBRARIES to its copy.
# Drops the markers CMake records for links added from another directory:
# every name here is a global target.
function(_updater_stub_relink var libraries)
    set(renamed)
    foreach(item IN LISTS ${var})
        if(item MATCHES "^::@")
            continue()
        endif()
        foreach(lib IN LISTS libraries)
            if(item STREQUAL lib)
                set(item ${lib}_stub)
            elseif(item STREQUAL "$<LINK_ONLY:${lib}>")
                set(item "$<LINK_ONLY:${lib}_stub>")
            endif()
        endforeach()
        list(APPEND renamed "${item}")
    endforeach()
    set(${var} "${renamed}" PARENT_SCOPE)
endfunction()

function(_updater_stub_copy lib libraries for_speed)
    _updater_stub_settings()
    set(copy ${lib}_stub)
    get_target_property(source_dir ${lib} SOURCE_DIR)
    get_target_property(binary_dir ${lib} BINARY_DIR)
    get_target_property(sources ${lib} SOURCES)
    set(paths)
    set(generated FALSE)
    foreach(source IN LISTS sources)
        if(NOT IS_ABSOLUTE "${source}")
            if(EXISTS ${source_dir}/${source})
                set(source ${source_dir}/${source})
            else()
                set(source ${binary_dir}/${source})
            endif()
        endif()
        get_source_file_property(made ${source} DIRECTORY ${source_dir} GENERATED)
        if(made)
            set(generated TRUE)
        endif()
        list(APPEND paths ${source})
    endforeach()
    get_target_property(type ${lib} TYPE)
    string(REPLACE "_LIBRARY" "" type ${type})
    add_library(${copy} ${type} ${paths})
    foreach(property
            INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
            CXX_STANDARD CXX_EXTENSIONS
            INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
            INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES
            INTERFACE_LINK_OPTIONS INTERFACE_LINK_DIRECTORIES)
        get_target_property(value ${lib} ${property})
        if(value)
            set_property(TARGET ${copy} PROPERTY ${property} "${value}")
        endif()
    endforeach()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(value ${lib} ${property})
        if(value)
            _updater_stub_relink(value "${libraries}")
            set_property(TARGET ${copy} PROPERTY ${property} "${value}")
        endif()
    endforeach()
    # Generated sources are made by rules of the original's directory.
    if(generated)
        add_dependencies(${copy} ${lib})
    endif()
    set_target_properties(${copy} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
    target_compile_options(${copy} PRIVATE ${stub_options})
    if(NOT lib IN_LIST for_speed)
        target_compile_options(${copy} PRIVATE ${stub_size_option})
    endif()
endfunction()

function(_updater_stub_libraries target for_speed)
    set(libraries)
    _updater_stub_collect(${target} libraries)
    foreach(lib IN LISTS libraries)
        _updater_stub_copy(${lib} "${libraries}" "${for_speed}")
    endforeach()
    get_target_property(links ${target} LINK_LIBRARIES)
    _updater_stub_relink(links "${libraries}")
    set_property(TARGET ${target} PROPERTY LINK_LIBRARIES "${links}")
endfunction()
