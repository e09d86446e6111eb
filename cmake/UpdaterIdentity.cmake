# The updater's identity, fixed at build time: its version block, its icon,
# the registry names of the install-location lookup, the file it writes and
# its mutex, and the certificate it is signed with. Each is a cache setting;
# the defaults give the updater as it has always been.
#
# Every setting is checked when the build is configured; a refused one stops
# the configuration with a message that names it. The check also runs on its
# own, without a build:
#
#   cmake -DUPDATER_FILE_NAME=a/b -P cmake/UpdaterIdentity.cmake
#
# or included from a script that sets the settings first (the tests do so:
# -D trims the spaces around a value).
#
# In a build:
#   updater_identity_resources(TARGET RC_TEMPLATE MANIFEST_TEMPLATE [DEPENDS file...])
#       the version block, the icon and the manifest, as code page 932
#       resources of TARGET (add_cp932_resources);
#   updater_sign(TARGET)
#       when UPDATER_SIGN_CERT is set, signs TARGET's file as the last step
#       of its build and verifies it (sign-updater.py).
#
# Templates see the texts through @NAME_RC@ (escaped for a resource script's
# string), the version through
# @UPDATER_VERSION_COMMAS@ and @UPDATER_VERSION_TEXT@.
include_guard(GLOBAL)
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

function(_updater_setting name type default doc)
    if(NOT CMAKE_SCRIPT_MODE_FILE)
        set(${name} "${default}" CACHE ${type} "${doc}")
    elseif(NOT DEFINED ${name})
        set(${name} "${default}" PARENT_SCOPE)
    endif()
endfunction()

_updater_setting(UPDATER_VERSION STRING "1.0.0.0"
    "File and product version: four numbers A.B.C.D, each 0 to 65535")
_updater_setting(UPDATER_COMPANY STRING "Talvane" "CompanyName of the version block")
_updater_setting(UPDATER_PRODUCT STRING "クォルリス" "ProductName of the version block")
_updater_setting(UPDATER_DESCRIPTION STRING "クォルリス アップデーター"
    "FileDescription of the version block")
_updater_setting(UPDATER_COPYRIGHT STRING "" "LegalCopyright of the version block; empty: none")
_updater_setting(UPDATER_ICON FILEPATH ""
    "The program's icon (.ico); empty: our own, drawn at build time (app/icon/make-icon.py)")
_updater_setting(UPDATER_PRODUCT_TITLE STRING "クォルリス"
    "ProductTitle: the registry key under the maker key, and the banner's first line")
_updater_setting(UPDATER_MAKER_KEY STRING "Talvane"
    "MakerKeyName: the key under HKEY_CURRENT_USER\\Software")
_updater_setting(UPDATER_DIR_VALUE STRING "GameDir"
    "InstallDirValueName: the value holding the game's directory")
_updater_setting(UPDATER_FILE_NAME STRING "zq_scr2.mbl"
    "PayloadFileName: the file written into the game's directory")
_updater_setting(UPDATER_MUTEX STRING "QRV_SETUP" "InstanceMutexName: the single-instance mutex")
_updater_setting(UPDATER_SIGN_CERT FILEPATH ""
    "PKCS#12 certificate (.pfx) to sign update.exe with; password from the environment variable UPDATER_SIGN_PASSWORD at build time; empty: unsigned")
_updater_setting(UPDATER_SIGN_TIMESTAMP STRING ""
    "RFC 3161 timestamp server for the signature (http or https URL); empty: none")

# Texts: every one reaches the ANSI interfaces or the version block in code
# page 932. Names: the ones the program looks up or creates, never empty.
# (A macro, as the functions below run in directories where this file's own
# variables are not seen.)
macro(_updater_setting_lists)
    set(_updater_texts UPDATER_COMPANY UPDATER_PRODUCT UPDATER_DESCRIPTION UPDATER_COPYRIGHT
        UPDATER_PRODUCT_TITLE UPDATER_MAKER_KEY UPDATER_DIR_VALUE UPDATER_FILE_NAME UPDATER_MUTEX)
    set(_updater_names UPDATER_COMPANY UPDATER_PRODUCT UPDATER_DESCRIPTION UPDATER_PRODUCT_TITLE
        UPDATER_MAKER_KEY UPDATER_DIR_VALUE UPDATER_FILE_NAME UPDATER_MUTEX)
endmacro()

function(_updater_check_version errors_var)
    set(errors "${${errors_var}}")
    if(NOT UPDATER_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
        string(APPEND errors "\n  UPDATER_VERSION: \"${UPDATER_VERSION}\" is not four numbers A.B.C.D")
    else()
        foreach(i 1 2 3 4)
            string(LENGTH "${CMAKE_MATCH_${i}}" digits)
            if(digits GREATER 5 OR CMAKE_MATCH_${i} GREATER 65535)
                string(APPEND errors "\n  UPDATER_VERSION: \"${UPDATER_VERSION}\": ${CMAKE_MATCH_${i}} is outside 0 to 65535")
                break()
            endif()
        endforeach()
    endif()
    set(${errors_var} "${errors}" PARENT_SCOPE)
endfunction()

function(_updater_check_texts errors_var)
    set(errors "${${errors_var}}")
    _updater_setting_lists()
    find_program(UPDATER_ICONV iconv)
    set(probe ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/updater-identity-text)
    string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29
           30 31 127 control)
    foreach(setting IN LISTS _updater_texts)
        set(text "${${setting}}")
        if(text STREQUAL "")
            if(setting IN_LIST _updater_names)
                string(APPEND errors "\n  ${setting}: is empty")
            endif()
            continue()
        endif()
        if(text MATCHES "[${control}]")
            string(APPEND errors "\n  ${setting}: holds a control character")
            continue()
        endif()
        file(WRITE ${probe} "${text}")
        execute_process(COMMAND ${UPDATER_ICONV} -f UTF-8 -t CP932 ${probe}
                        OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            string(APPEND errors "\n  ${setting}: \"${text}\" holds a character code page 932 (Shift-JIS) cannot encode")
        endif()
    endforeach()
    file(REMOVE ${probe})
    set(${errors_var} "${errors}" PARENT_SCOPE)
endfunction()

# Registry key names cannot hold a backslash (it separates keys); the maker
# key may name a path of keys, each part non-empty. A mutex name may start
# with the kernel's namespace, Global\ or Local\, and holds no other one.
function(_updater_check_names errors_var)
    set(errors "${${errors_var}}")
    if(UPDATER_PRODUCT_TITLE MATCHES "\\\\")
        string(APPEND errors "\n  UPDATER_PRODUCT_TITLE: \"${UPDATER_PRODUCT_TITLE}\" holds a backslash; it names one registry key")
    endif()
    if(UPDATER_MAKER_KEY MATCHES "^\\\\|\\\\$|\\\\\\\\")
        string(APPEND errors "\n  UPDATER_MAKER_KEY: \"${UPDATER_MAKER_KEY}\" has an empty key name between its backslashes")
    endif()
    string(REGEX REPLACE "^(Global|Local)\\\\" "" mutex_name "${UPDATER_MUTEX}")
    if(mutex_name MATCHES "\\\\")
        string(APPEND errors "\n  UPDATER_MUTEX: \"${UPDATER_MUTEX}\" holds a backslash other than a leading Global\\ or Local\\")
    elseif(UPDATER_MUTEX MATCHES "^(Global|Local)\\\\$")
        string(APPEND errors "\n  UPDATER_MUTEX: \"${UPDATER_MUTEX}\" names only a namespace")
    endif()

    set(name "${UPDATER_FILE_NAME}")
    string(TOUPPER "${name}" upper)
    if(name MATCHES "[/\\\\]")
        string(APPEND errors "\n  UPDATER_FILE_NAME: \"${name}\" holds a path separator; it names a file in the game's directory")
    elseif(name MATCHES "[<>:\"|?*]")
        string(APPEND errors "\n  UPDATER_FILE_NAME: \"${name}\" holds a character Windows forbids in file names (< > : \" | ? *)")
    elseif(name MATCHES "[. ]$")
        string(APPEND errors "\n  UPDATER_FILE_NAME: \"${name}\" ends in a dot or a space, which Windows drops from file names")
    elseif(upper MATCHES "^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$")
        string(APPEND errors "\n  UPDATER_FILE_NAME: \"${name}\" is a device name Windows reserves")
    endif()
    set(${errors_var} "${errors}" PARENT_SCOPE)
endfunction()

# An ICO file: reserved 0, type 1, at least one image, every image inside the
# file and starting as a bitmap header or a PNG signature.
function(_updater_ico_problem path out_var)
    set(${out_var} "" PARENT_SCOPE)
    file(SIZE "${path}" size)
    if(size LESS 22)
        set(${out_var} "is not an ICO file (${size} bytes)" PARENT_SCOPE)
        return()
    endif()
    file(READ "${path}" head LIMIT 6 HEX)
    string(SUBSTRING "${head}" 0 8 magic)
    if(NOT magic STREQUAL "00000100")
        set(${out_var} "is not an ICO file (no icon header)" PARENT_SCOPE)
        return()
    endif()
    string(SUBSTRING "${head}" 8 2 lo)
    string(SUBSTRING "${head}" 10 2 hi)
    math(EXPR count "0x${hi}${lo}")
    math(EXPR directory_end "6 + 16 * ${count}")
    if(count EQUAL 0 OR directory_end GREATER size)
        set(${out_var} "is not an ICO file (${count} images in ${size} bytes)" PARENT_SCOPE)
        return()
    endif()
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        math(EXPR at "6 + 16 * ${i}")
        file(READ "${path}" entry OFFSET ${at} LIMIT 16 HEX)
        foreach(field length:16 offset:24)
            string(REPLACE ":" ";" field "${field}")
            list(GET field 0 name)
            list(GET field 1 pos)
            set(le "")
            foreach(byte 3 2 1 0)
                math(EXPR p "${pos} + 2 * ${byte}")
                string(SUBSTRING "${entry}" ${p} 2 b)
                string(APPEND le "${b}")
            endforeach()
            math(EXPR ${name} "0x${le}")
        endforeach()
        math(EXPR end "${offset} + ${length}")
        if(length LESS 4 OR offset LESS directory_end OR end GREATER size)
            set(${out_var} "is not an ICO file (image ${i} lies outside the file)" PARENT_SCOPE)
            return()
        endif()
        file(READ "${path}" image OFFSET ${offset} LIMIT 4 HEX)
        if(NOT image MATCHES "^(28000000|89504e47)$")
            set(${out_var} "is not an ICO file (image ${i} is neither a bitmap nor PNG)"
                PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

function(_updater_check_files errors_var)
    set(errors "${${errors_var}}")
    foreach(setting UPDATER_CONTENT UPDATER_ICON UPDATER_SIGN_CERT)
        set(path "${${setting}}")
        if(path STREQUAL "")
            continue()
        endif()
        if(NOT EXISTS "${path}")
            string(APPEND errors "\n  ${setting}: no such file: ${path}")
        elseif(IS_DIRECTORY "${path}")
            string(APPEND errors "\n  ${setting}: ${path} is a directory, not a file")
        elseif(setting STREQUAL "UPDATER_ICON")
            _updater_ico_problem("${path}" problem)
            if(problem)
                string(APPEND errors "\n  ${setting}: ${path} ${problem}")
            endif()
        elseif(setting STREQUAL "UPDATER_SIGN_CERT")
            # PKCS#12 is DER: one SEQUENCE. The password is only known at
            # build time, where sign-updater.py opens the file for real.
            file(READ "${path}" first LIMIT 1 HEX)
            if(NOT first STREQUAL "30")
                string(APPEND errors "\n  ${setting}: ${path} is not a PKCS#12 (.pfx) certificate file")
            endif()
        endif()
    endforeach()
    if(NOT UPDATER_SIGN_TIMESTAMP STREQUAL "" AND NOT UPDATER_SIGN_TIMESTAMP MATCHES "^https?://[^ ]+$")
        string(APPEND errors "\n  UPDATER_SIGN_TIMESTAMP: \"${UPDATER_SIGN_TIMESTAMP}\" is not an http:// or https:// URL")
    endif()
    if(NOT UPDATER_SIGN_TIMESTAMP STREQUAL "" AND UPDATER_SIGN_CERT STREQUAL "")
        string(APPEND errors "\n  UPDATER_SIGN_TIMESTAMP: is set, but UPDATER_SIGN_CERT is not")
    endif()
    set(${errors_var} "${errors}" PARENT_SCOPE)
endfunction()

function(updater_check_identity)
    set(errors "")
    _updater_check_version(errors)
    _updater_check_texts(errors)
    _updater_check_names(errors)
    _updater_check_files(errors)
    if(errors)
        message(FATAL_ERROR "The updater's settings are refused:${errors}\n")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    updater_check_identity()
    message(STATUS "The updater's settings are accepted")
    return()
endif()

get_property(_updater_checked GLOBAL PROPERTY UPDATER_IDENTITY_CHECKED)
if(NOT _updater_checked)
    updater_check_identity()
    set_property(GLOBAL PROPERTY UPDATER_IDENTITY_CHECKED TRUE)
endif()

# Sets the templates' variables in the caller's scope.
macro(_updater_template_variables)
    _updater_setting_lists()
    foreach(setting IN LISTS _updater_texts)
        string(REPLACE "\\" "\\\\" ${setting}_RC "${${setting}}")
        string(REPLACE "\"" "\"\"" ${setting}_RC "${${setting}_RC}")
    endforeach()
    # Leading zeros dropped, so every form of the version reads the same.
    string(REPLACE "." ";" _updater_version_parts "${UPDATER_VERSION}")
    list(TRANSFORM _updater_version_parts REPLACE "^0+([0-9])" "\\1")
    list(JOIN _updater_version_parts "," UPDATER_VERSION_COMMAS)
    list(JOIN _updater_version_parts "." UPDATER_VERSION_TEXT)
endmacro()

function(updater_identity_resources target rc_template manifest_template)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "DEPENDS")
    # The content's setting is made by the caller, after the first check ran.
    set(errors "")
    _updater_check_files(errors)
    if(errors)
        message(FATAL_ERROR "The updater's settings are refused:${errors}\n")
    endif()
    _updater_template_variables()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/identity)
    if(UPDATER_COPYRIGHT STREQUAL "")
        set(UPDATER_COPYRIGHT_VALUE "")
    else()
        set(UPDATER_COPYRIGHT_VALUE "VALUE \"LegalCopyright\", \"${UPDATER_COPYRIGHT_RC}\"")
    endif()
    configure_file(${manifest_template} ${dir}/update.manifest @ONLY)
    configure_file(${rc_template} ${dir}/update.rc @ONLY)

    # The icon reaches windres under a plain name: a path outside ASCII
    # would not survive the script's conversion to code page 932.
    set(icon ${dir}/updater.ico)
    if(UPDATER_ICON STREQUAL "")
        set(drawing ${CMAKE_SOURCE_DIR}/app/icon/make-icon.py)
        add_custom_command(OUTPUT ${icon}
            COMMAND ${UPDATER_PYTHON3} ${drawing} ${icon}
            DEPENDS ${drawing}
            COMMENT "Drawing the default icon"
            VERBATIM)
    else()
        add_custom_command(OUTPUT ${icon}
            COMMAND ${CMAKE_COMMAND} -E copy ${UPDATER_ICON} ${icon}
            DEPENDS ${UPDATER_ICON}
            COMMENT "Copying the icon ${UPDATER_ICON}"
            VERBATIM)
    endif()
    add_custom_target(${target}_identity_files DEPENDS ${icon})
    add_dependencies(${target} ${target}_identity_files)
    add_cp932_resources(${target} ${dir}/update.rc
        DEPENDS ${arg_DEPENDS} ${icon} ${dir}/update.manifest)
endfunction()

function(updater_sign target)
    # Signing is part of the link step, so a change of certificate or server,
    # or signing switched on or off, must link anew: the link depends on a
    # file that records them (rewritten only when they change), and on the
    # certificate itself.
    set(record ${CMAKE_CURRENT_BINARY_DIR}/identity/${target}-signing.txt)
    set(content "certificate: ${UPDATER_SIGN_CERT}\ntimestamp server: ${UPDATER_SIGN_TIMESTAMP}\n")
    set(old "")
    if(EXISTS ${record})
        file(READ ${record} old)
    endif()
    if(NOT old STREQUAL content)
        file(WRITE ${record} "${content}")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${record})
    if(UPDATER_SIGN_CERT STREQUAL "")
        return()
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${UPDATER_SIGN_CERT})
    find_program(UPDATER_OSSLSIGNCODE osslsigncode)
    find_program(UPDATER_OPENSSL openssl)
    if(NOT UPDATER_OSSLSIGNCODE OR NOT UPDATER_OPENSSL)
        message(FATAL_ERROR "UPDATER_SIGN_CERT: signing needs osslsigncode and openssl "
                            "(scripts/install-deps installs them)")
    endif()
    # The password is read from the environment by the script, at build
    # time: it is never in the cache nor on a command line.
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${UPDATER_PYTHON3} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sign-updater.py
                --osslsigncode ${UPDATER_OSSLSIGNCODE} --openssl ${UPDATER_OPENSSL}
                --timestamp "${UPDATER_SIGN_TIMESTAMP}" $<TARGET_FILE:${target}> ${UPDATER_SIGN_CERT}
        COMMENT "Signing and verifying $<TARGET_FILE_NAME:${target}>"
        VERBATIM)
endfunction()
