# The updater the win32 build makes, update.exe, and what it is made from:
# the stub (update-stub.exe, StubProject.cmake), a content file and an
# identity. Every setting is a cache setting; the names and the version are
# required, the others left empty are mkupdater's default. They are handed to mkupdater as its options, and mkupdater
# checks them, as it checks a maker's: a refused one fails the build with
# mkupdater's message, which names the option.
#
#   updater_make(TARGET OUT)
#       makes OUT on every build of TARGET (a target in ALL): the content,
#       the icon and the certificate are read anew each time, so no
#       modification time or cache ever decides that OUT is up to date. The
#       certificate's password is read by mkupdater from the environment
#       variable UPDATER_SIGN_PASSWORD when the build runs.
include_guard(GLOBAL)

set(UPDATER_CONTENT ${CMAKE_SOURCE_DIR}/content/zq_scr2.mbl CACHE FILEPATH
    "The content file the updater writes into the game directory; packed into its payload")
# The build's own update.exe is the product the stub's defaults name, and it
# gives those names as every maker does: none comes from the stub. Their
# values are read from their one home, the field table, and the version from
# identity/IdentityDefaults.h. A name's row is any row but a text's: its kind
# is the kind of name.
file(STRINGS ${CMAKE_SOURCE_DIR}/identity/IdentityFields.def updater_name_rows ENCODING UTF-8
     REGEX "^IDENTITY_FIELD\\([A-Za-z]+, [A-Za-z]+, \"[a-z-]+\", u8\"[^\"]*\"")
foreach(row IN LISTS updater_name_rows)
    string(REGEX MATCH ", ([A-Za-z]+), \"([a-z-]+)\", u8\"([^\"]*)\"" _ "${row}")
    if(NOT CMAKE_MATCH_1 STREQUAL "Text")
        set(updater_default_${CMAKE_MATCH_2} "${CMAKE_MATCH_3}")
    endif()
endforeach()
file(STRINGS ${CMAKE_SOURCE_DIR}/identity/IdentityDefaults.h updater_version_row
     REGEX "DefaultVersion = u8\"")
string(REGEX MATCH "u8\"([0-9.]+)\"" _ "${updater_version_row}")
set(updater_default_product-version "${CMAKE_MATCH_1}")
foreach(key product-version product-title maker-key dir-value file-name mutex)
    if(NOT DEFINED updater_default_${key} OR updater_default_${key} STREQUAL "")
        message(FATAL_ERROR "UpdaterIdentity.cmake: no default ${key} found in identity/")
    endif()
endforeach()

set(UPDATER_VERSION "${updater_default_product-version}" CACHE STRING
    "File and product version: four numbers A.B.C.D, each 0 to 65535")
# Left empty, a text of the version block is made by mkupdater from the names.
set(UPDATER_COMPANY "" CACHE STRING "CompanyName of the version block; empty: the maker key")
set(UPDATER_PRODUCT "" CACHE STRING "ProductName of the version block; empty: the product title")
set(UPDATER_DESCRIPTION "" CACHE STRING
    "FileDescription of the version block; empty: the product title and アップデーター")
set(UPDATER_COPYRIGHT "" CACHE STRING "LegalCopyright of the version block; empty: none")
set(UPDATER_ICON "" CACHE FILEPATH "The program's icon (.ico); empty: the stub's own")
set(UPDATER_PRODUCT_TITLE "${updater_default_product-title}" CACHE STRING
    "ProductTitle: the registry key under the maker key, and the banner's first line")
set(UPDATER_MAKER_KEY "${updater_default_maker-key}" CACHE STRING
    "MakerKeyName: the key under HKEY_CURRENT_USER\\Software")
set(UPDATER_DIR_VALUE "${updater_default_dir-value}" CACHE STRING
    "InstallDirValueName: the value holding the game's directory")
set(UPDATER_FILE_NAME "${updater_default_file-name}" CACHE STRING
    "PayloadFileName: the file written into the game's directory")
set(UPDATER_MUTEX "${updater_default_mutex}" CACHE STRING
    "InstanceMutexName: the single-instance mutex")
set(UPDATER_TEXTS "" CACHE FILEPATH
    "The window's texts (mkupdater --texts); empty: the default texts")
set(UPDATER_SIGN_CERT "" CACHE FILEPATH
    "PKCS#12 certificate (.pfx) to sign update.exe with; password from the environment variable UPDATER_SIGN_PASSWORD at build time; empty: unsigned")
set(UPDATER_SIGN_TIMESTAMP "" CACHE STRING
    "RFC 3161 timestamp server for the signature (http or https URL); empty: none")

function(updater_make target out)
    set(options)
    foreach(pair product-version:VERSION company:COMPANY product:PRODUCT
                 description:DESCRIPTION product-title:PRODUCT_TITLE maker-key:MAKER_KEY
                 dir-value:DIR_VALUE file-name:FILE_NAME mutex:MUTEX copyright:COPYRIGHT
                 icon:ICON texts:TEXTS sign:SIGN_CERT timestamp:SIGN_TIMESTAMP)
        string(REPLACE ":" ";" pair ${pair})
        list(GET pair 0 option)
        list(GET pair 1 setting)
        set(value "${UPDATER_${setting}}")
        # A name left empty in a tree configured before it was required:
        # the product's own.
        if(value STREQUAL "" AND DEFINED updater_default_${option})
            set(value "${updater_default_${option}}")
        endif()
        if(NOT value STREQUAL "")
            list(APPEND options --${option} "${value}")
        endif()
    endforeach()
    get_filename_component(out_dir ${out} DIRECTORY)
    add_custom_target(${target} ALL
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND mkupdater_host --stub $<TARGET_FILE:update_stub> -f -v ${options}
                ${UPDATER_CONTENT} ${out}
        COMMAND ${CMAKE_COMMAND} -DEXE=${out} -DSTUB=$<TARGET_FILE:update_stub>
                -P ${CMAKE_SOURCE_DIR}/app/SizeReport.cmake
        BYPRODUCTS ${out}
        COMMENT "Making ${out} from the stub and ${UPDATER_CONTENT}"
        VERBATIM)
    add_dependencies(${target} stub host_tools)
endfunction()
