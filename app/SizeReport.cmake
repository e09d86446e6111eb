# Prints the size of the stub, update-stub.exe, which is what every download
# of an update costs on top of the data, and of update.exe made from it:
#   cmake -DEXE=update.exe -DSTUB=update-stub.exe -P SizeReport.cmake
file(SIZE ${STUB} stub_size)
file(SIZE ${EXE} exe_size)
math(EXPR added "${exe_size} - ${stub_size}")
message(STATUS "update-stub.exe: ${stub_size} bytes; update.exe: ${exe_size} bytes "
               "(${added} bytes of payload, check record, identity and version)")
