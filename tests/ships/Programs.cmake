# The programs of tests/ships, each made from NAME.cpp. The stub build builds
# them (tests/ships/CMakeLists.txt), the outer build runs them.
set(UPDATER_SHIPS_PROGRAMS
    boundaries_test
    decode_tables_test
    extract_tables_test
    frame_lookup_test
    rethrow_threads_test)
