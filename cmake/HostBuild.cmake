# The host side: the generator, its tests, and the Windows build as an
# external project with the cross toolchain.
include(ExternalProject)

find_package(PkgConfig REQUIRED)
pkg_check_modules(TOMLPLUSPLUS REQUIRED IMPORTED_TARGET tomlplusplus)

set(HOST_WARNINGS -Wall -Wextra)

add_library(quarn_common_host STATIC ${QUARN_COMMON_SOURCES})
target_include_directories(quarn_common_host PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(quarn_common_host PRIVATE ${HOST_WARNINGS})

add_subdirectory(generator)

# The Windows build lives in its own tree below this one.
set(WINDOWS_BINARY_DIR "${CMAKE_CURRENT_BINARY_DIR}/windows")
ExternalProject_Add(windows_build
  SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}"
  BINARY_DIR "${WINDOWS_BINARY_DIR}"
  CMAKE_ARGS
    "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_SOURCE_DIR}/cmake/mingw-i686.cmake"
    "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
    "-DQUARN_DIST_DIR=${QUARN_DIST_DIR}"
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)

# The 64-bit stub, its tests and quarn-pack for 64-bit Windows, from the
# same sources.
set(WINDOWS64_BINARY_DIR "${CMAKE_CURRENT_BINARY_DIR}/windows64")
ExternalProject_Add(windows64_build
  SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}"
  BINARY_DIR "${WINDOWS64_BINARY_DIR}"
  CMAKE_ARGS
    "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_SOURCE_DIR}/cmake/mingw-x86_64.cmake"
    "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
    "-DQUARN_DIST_DIR=${QUARN_DIST_DIR}"
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)

# The artefacts at their fixed places. The stub is checked by the
# generator's own reader before it is published: the configuration block
# can only be found when the image ends where offsets 552 and 556 say.
add_custom_target(dist ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${QUARN_DIST_DIR}"
  COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:quarn-pack>" "${QUARN_DIST_DIR}/quarn-pack"
  COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:quarn-pack-portable>" "${QUARN_DIST_DIR}/quarn-pack-linux-x64"
  COMMAND "$<TARGET_FILE:quarn-pack>" check-stub "${WINDOWS_BINARY_DIR}/quarn-stub.exe"
  COMMAND ${CMAKE_COMMAND} -E copy "${WINDOWS_BINARY_DIR}/quarn-stub.exe" "${QUARN_DIST_DIR}/quarn-stub.exe"
  COMMAND "$<TARGET_FILE:quarn-pack>" check-stub "${WINDOWS_BINARY_DIR}/quarn-stub-console.exe"
  COMMAND ${CMAKE_COMMAND} -E copy "${WINDOWS_BINARY_DIR}/quarn-stub-console.exe" "${QUARN_DIST_DIR}/quarn-stub-console.exe"
  COMMAND "$<TARGET_FILE:quarn-pack>" check-stub "${WINDOWS64_BINARY_DIR}/quarn-stub64.exe"
  COMMAND ${CMAKE_COMMAND} -E copy "${WINDOWS64_BINARY_DIR}/quarn-stub64.exe" "${QUARN_DIST_DIR}/quarn-stub64.exe"
  COMMAND "$<TARGET_FILE:quarn-pack>" check-stub "${WINDOWS64_BINARY_DIR}/quarn-stub64-console.exe"
  COMMAND ${CMAKE_COMMAND} -E copy "${WINDOWS64_BINARY_DIR}/quarn-stub64-console.exe" "${QUARN_DIST_DIR}/quarn-stub64-console.exe"
  COMMAND ${CMAKE_COMMAND} -E copy "${WINDOWS64_BINARY_DIR}/generator/quarn-pack.exe" "${QUARN_DIST_DIR}/quarn-pack.exe"
  DEPENDS quarn-pack quarn-pack-portable windows_build windows64_build
  COMMENT "Checking the stub's layout and publishing dist/"
  VERBATIM)

add_subdirectory(tests/generator)
add_subdirectory(tests/tar)
add_subdirectory(tests/e2e)

# The Windows unit tests run through Wine from their own tree.
add_test(NAME windows-unit-tests
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${WINDOWS_BINARY_DIR}" --output-on-failure
          --no-tests=error -j 2)
set_tests_properties(windows-unit-tests PROPERTIES RESOURCE_LOCK wine-registry)
add_test(NAME windows64-unit-tests
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${WINDOWS64_BINARY_DIR}" --output-on-failure
          --no-tests=error -j 2)
set_tests_properties(windows64-unit-tests PROPERTIES RESOURCE_LOCK wine-registry-x64)
