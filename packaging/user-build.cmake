# The build that users get, and that scripts/package packs: optimised, with
# Debian's hardening flags, without the tests and benchmarks. Development
# switches of the program are turned off here too. The values are forced, so
# a change here reaches an existing build-package/ at the next configure.
#   cmake -S . -B build-package -G Ninja -C packaging/user-build.cmake
set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
set(ZYPHOR_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(ZYPHOR_BUILD_BENCH OFF CACHE BOOL "" FORCE)
set(ZYPHOR_DEVELOPMENT_SWITCHES OFF CACHE BOOL "" FORCE)

# dpkg-buildflags with all of Debian's hardening: stack protector, fortified
# functions, full RELRO with immediate binding. CMake has no preprocessor
# flags of its own, so they go with the compiler's.
foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get ${kind}
    OUTPUT_VARIABLE ${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(CMAKE_C_FLAGS "${CPPFLAGS} ${CFLAGS}" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS "${CPPFLAGS} ${CXXFLAGS}" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS "${LDFLAGS}" CACHE STRING "" FORCE)
set(CMAKE_MODULE_LINKER_FLAGS "${LDFLAGS}" CACHE STRING "" FORCE)
set(CMAKE_SHARED_LINKER_FLAGS "${LDFLAGS}" CACHE STRING "" FORCE)
