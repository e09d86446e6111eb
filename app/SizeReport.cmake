# Prints the size of update.exe with its payload, and the size of the stub:
# the executable without the payload and its check record, which is what
# every download of an update costs on top of the data.
#   cmake -DEXE=update.exe -DPAYLOAD=scr2.payload -DCHECK=scr2.check -P SizeReport.cmake
# Resources are aligned in the file, so the stub's figure can be a few hundred
# bytes off the size of an update.exe built from an empty content file.
file(SIZE ${EXE} exe_size)
file(SIZE ${PAYLOAD} payload_size)
file(SIZE ${CHECK} check_size)
math(EXPR stub_size "${exe_size} - ${payload_size} - ${check_size}")
message(STATUS "update.exe: ${exe_size} bytes with the payload (${payload_size} bytes) "
               "and its check record (${check_size} bytes); the stub without them: ${stub_size} bytes")
