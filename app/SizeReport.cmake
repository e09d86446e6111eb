# Prints the size of update.exe, with and without its payload.
file(SIZE ${EXE} exe_size)
file(SIZE ${PAYLOAD} payload_size)
math(EXPR stub_size "${exe_size} - ${payload_size}")
message(STATUS "update.exe: ${exe_size} bytes; payload ${payload_size} bytes; without it ${stub_size} bytes")
