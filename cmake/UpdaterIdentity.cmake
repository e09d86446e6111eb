# The updater the win32 build makes, update.exe, and what it is made from:
# the stub (update-stub.exe, StubProject.cmake), a content file and an
# identity. Every setting is a cache setting; left out, it keeps the value it
# has always had. They are handed to mkupdater as its options, and mkupdater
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
set(UPDATER_VERSION "1.0.0.0" CACHE STRING
    "File and product version: four numbers A.B.C.D, each 0 to 65535")
set(UPDATER_COMPANY "Talvane" CACHE STRING "CompanyName of the version block")
set(UPDATER_PRODUCT "クォルリス" CACHE STRING "ProductName of the version block")
set(UPDATER_DESCRIPTION "クォルリス アップデーター" CACHE STRING
    "FileDescription of the version block")
set(UPDATER_COPYRIGHT "" CACHE STRING "LegalCopyright of the version block; empty: none")
set(UPDATER_ICON "" CACHE FILEPATH "The program's icon (.ico); empty: the stub's own")
set(UPDATER_PRODUCT_TITLE "クォルリス" CACHE STRING
    "ProductTitle: the registry key under the maker key, and the banner's first line")
set(UPDATER_MAKER_KEY "Talvane" CACHE STRING
    "MakerKeyName: the key under HKEY_CURRENT_USER\\Software")
set(UPDATER_DIR_VALUE "GameDir" CACHE STRING
    "InstallDirValueName: the value holding the game's directory")
set(UPDATER_FILE_NAME "zq_scr2.mbl" CACHE STRING
    "PayloadFileName: the file written into the game's directory")
set(UPDATER_MUTEX "QRV_SETUP" CACHE STRING "InstanceMutexName: the single-instance mutex")
set(UPDATER_TEXTS "" CACHE FILEPATH
    "The window's texts (mkupdater --texts); empty: the default texts")
set(UPDATER_SIGN_CERT "" CACHE FILEPATH
    "PKCS#12 certificate (.pfx) to sign update.exe with; password from the environment variable UPDATER_SIGN_PASSWORD at build time; empty: unsigned")
set(UPDATER_SIGN_TIMESTAMP "" CACHE STRING
    "RFC 3161 timestamp server for the signature (http or https URL); empty: none")

function(updater_make target out)
    set(options
        --product-version "${UPDATER_VERSION}" --company "${UPDATER_COMPANY}"
        --product "${UPDATER_PRODUCT}" --description "${UPDATER_DESCRIPTION}"
        --product-title "${UPDATER_PRODUCT_TITLE}" --maker-key "${UPDATER_MAKER_KEY}"
        --dir-value "${UPDATER_DIR_VALUE}" --file-name "${UPDATER_FILE_NAME}"
        --mutex "${UPDATER_MUTEX}")
    foreach(pair copyright:COPYRIGHT icon:ICON texts:TEXTS sign:SIGN_CERT timestamp:SIGN_TIMESTAMP)
        string(REPLACE ":" ";" pair ${pair})
        list(GET pair 0 option)
        list(GET pair 1 setting)
        if(NOT UPDATER_${setting} STREQUAL "")
            list(APPEND options --${option} "${UPDATER_${setting}}")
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
