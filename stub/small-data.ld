/* Inserted into ld's own script: the TLS template, the writable data and
   the start-up code's tables (initializers, TLS callbacks, finalizers) in
   one section, where the default script gives each its own and so a
   file-alignment step of 512 bytes for a few dozen bytes. Input sections go
   to the first rule that names them, so the default script's .data, .CRT
   and .tls are left empty, and ld leaves out an empty section; the symbols
   they define (___tls_start__, ___crt_xc_start__ and kin) then mark nothing,
   and nothing the program links refers to them (tests/build/audit.py reads
   the sections, the ships tests run the constructors, the TLS callback and
   each thread's data).
   - The template comes first: a SECREL32 offset into it counts from its
     section's start. The loader finds it, and the callbacks, by the TLS
     directory's addresses alone.
   - The start-up code walks each of its tables between its own markers
     (.CRT$XCA and .CRT$XCZ, and kin): sorted by name, each table stays
     between its markers, as the default script keeps them. */
SECTIONS
{
  .data BLOCK(__section_alignment__) :
  {
    KEEP (*(.tls$AAA))
    KEEP (*(.tls))
    KEEP (*(.tls$))
    KEEP (*(SORT(.tls$*)))
    KEEP (*(.tls$ZZZ))
    . = ALIGN(4);
    *(.data)
    *(.data2)
    *(SORT(.data$*))
    KEEP (*(.jcr))
    *(.data_cygwin_nocopy)
    . = ALIGN(4);
    KEEP (*(SORT(.CRT$*)))
  }
}
INSERT BEFORE .data;
