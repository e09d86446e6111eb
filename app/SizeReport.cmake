# Prints the size of the stub, update-stub.exe, which is what every download
# of an update costs on top of the data, and of update.exe with its payload
# and check record:
#   cmake -DEXE=update.exe -DSTUB=update-stub.exe -DPAYLOAD=scr2.payload -DCHECK=scr2.check -P SizeReport.cmake
file(SIZE ${STUB} stub_size)
file(SIZE ${EXE} exe_size)
file(SIZE ${PAYLOAD} payload_size)
file(SIZE ${CHECK} check_size)
message(STATUS "update-stub.exe: ${stub_size} bytes; update.exe: ${exe_size} bytes with the "
               "payload (${payload_size} bytes) and its check record (${check_size} bytes)")
