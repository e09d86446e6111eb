# One warning set for every target of ours; third-party code is not built with it.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)
if(UPDATER_WERROR)
    target_compile_options(project_warnings INTERFACE -Werror)
endif()
