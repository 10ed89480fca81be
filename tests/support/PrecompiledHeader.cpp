// The owner of the test programs' shared precompiled header (tests/CMakeLists.txt); it has no code.
