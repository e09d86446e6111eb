# The programs of tests/ships, each made from NAME.cpp. The stub build builds
# them (tests/ships/CMakeLists.txt), the outer build runs them.
set(UPDATER_SHIPS_PROGRAMS
    rethrow_threads_test)
