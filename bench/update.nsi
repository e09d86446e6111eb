; The peer of the whole update in scripts/bench: an NSIS installer that puts
; one file into a directory, nothing else (no uninstaller, no registry, no
; pages). Run with /S and /D=DIR.
;
;   makensis -DCONTENT=FILE -DOUT=INSTALLER.exe ["-DCOMPRESSOR=/SOLID lzma"] update.nsi
; (zlib, NSIS's default, when COMPRESSOR is not given)
!ifndef COMPRESSOR
  !define COMPRESSOR zlib
!endif
SetCompressor ${COMPRESSOR}
Unicode true
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUT}"
InstallDir "$TEMP\bench-nsis"
Name "bench"

Section
  SetOutPath "$INSTDIR"
  File "/oname=content.bin" "${CONTENT}"
SectionEnd
