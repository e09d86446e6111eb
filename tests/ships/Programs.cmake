# The programs of tests/ships, each made from NAME.cpp. The stub build builds
# them (tests/ships/CMakeLists.txt), the outer build runs them.
set(UPDATER_SHIPS_PROGRAMS
    frame_lookup_test
    rethrow_threads_test)
