# The Windows side, once per flavour: the stub, its unit tests, the test
# programs; the 64-bit tree also builds the generator for Windows.
enable_language(RC)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(QUARN_FLAVOUR x64)
  set(STUB_NAME quarn-stub64)
  set(STUB_LINKER_SCRIPT "${CMAKE_CURRENT_SOURCE_DIR}/cmake/stub64.ld")
  set(QUARN_TEST_TOOLS_DIR "${QUARN_DIST_DIR}/test-tools-x64")
  set(QUARN_WINEARCH win64)
else()
  set(QUARN_FLAVOUR x86)
  set(STUB_NAME quarn-stub)
  set(STUB_LINKER_SCRIPT "${CMAKE_CURRENT_SOURCE_DIR}/cmake/stub.ld")
  set(QUARN_TEST_TOOLS_DIR "${QUARN_DIST_DIR}/test-tools")
  set(QUARN_WINEARCH win32)
endif()

# The stub: no exceptions, no RTTI, size-optimised, static, stripped, and
# linked with the five-section layout the configuration block relies on.
# It uses the win32 thread model compiler driver so that no thread library
# is linked in.
set(STUB_FLAGS -Os -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -ffunction-sections -Wall -Wextra)

add_library(quarn_core STATIC
  ${QUARN_COMMON_SOURCES}
  # From the bottom up: each folder includes only those listed before it.
  windows/system/Paths.cpp
  windows/system/Registry.cpp
  windows/system/TextCodes.cpp
  windows/system/Trace.cpp
  windows/system/WindowText.cpp
  windows/config/Configuration.cpp
  windows/config/ExeFile.cpp
  windows/config/LaunchState.cpp
  windows/config/Messages.cpp
  windows/config/UserLogs.cpp
  windows/safety/LibraryLoading.cpp
  windows/safety/PlantedInputs.cpp
  windows/javavm/JavaVMLauncher.cpp
  windows/javavm/JvmRegistry.cpp
  windows/javavm/JvmValidation.cpp
  windows/javavm/MainClass.cpp
  windows/javavm/UncaughtException.cpp
  windows/javavm/VersionCache.cpp
  windows/javavm/VmOptions.cpp
  windows/javavm/WinLoader.cpp
  windows/payload/FileTree.cpp
  windows/payload/Payload.cpp
  windows/payload/TempSweep.cpp
  windows/runtime/ArchiveExtraction.cpp
  windows/runtime/ChoiceDialog.cpp
  windows/runtime/ReadAhead.cpp
  windows/runtime/RuntimeDownload.cpp
  windows/runtime/RuntimeStep.cpp
  windows/runtime/RuntimeStore.cpp
  windows/start/SingleInstance.cpp
  windows/start/WindowWatcher.cpp)
target_compile_options(quarn_core PRIVATE ${STUB_FLAGS})
# The loops the user waits on while a runtime unpacks: built for speed.
set_source_files_properties(common/Inflate.cpp common/Checksums.cpp PROPERTIES COMPILE_OPTIONS "-O2")
target_include_directories(quarn_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(quarn_core PUBLIC comdlg32)

# windres reads these through quarn.rc; the build must see them change.
set_source_files_properties(resources/quarn.rc PROPERTIES OBJECT_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/resources/quarn.ico;${CMAKE_CURRENT_SOURCE_DIR}/resources/quarn.manifest;${CMAKE_CURRENT_SOURCE_DIR}/resources/quarn64.manifest;${CMAKE_CURRENT_SOURCE_DIR}/resources/ResourceIds.h")

# The stub in two flavours from the same objects: a window program, and a
# console program (for command-line applications; it finds out which it is
# from its own headers).
function(add_stub target output subsystem)
  add_executable(${target} ${subsystem}
    windows/start/Startup.cpp
    windows/start/CxxRuntimeHooks.cpp
    windows/start/ProcessEntry.cpp
    resources/quarn.rc)
  target_compile_options(${target} PRIVATE ${STUB_FLAGS})
  target_link_libraries(${target} PRIVATE quarn_core comctl32 comdlg32)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output})
  target_link_options(${target} PRIVATE
    -static -s -Wl,--gc-sections
    -Wl,--disable-dynamicbase -Wl,--disable-reloc-section
    "-Wl,-T,${STUB_LINKER_SCRIPT}"
    # The map shows where the bytes go (bench/stub-size.sh reads it).
    "-Wl,-Map,${CMAKE_CURRENT_BINARY_DIR}/${output}.map")
  # The stub's own entry point instead of the C runtime's start-up code
  # (the 32-bit name carries the C prefix).
  if(QUARN_FLAVOUR STREQUAL "x64")
    target_link_options(${target} PRIVATE -Wl,--disable-high-entropy-va -nostartfiles -Wl,-e,WinMainCRTStartup)
  else()
    target_link_options(${target} PRIVATE -nostartfiles -Wl,-e,_WinMainCRTStartup)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${STUB_LINKER_SCRIPT}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DMAP=${CMAKE_CURRENT_BINARY_DIR}/${output}.map"
            -P "${CMAKE_CURRENT_SOURCE_DIR}/cmake/CheckNoPseudoRelocs.cmake")
  # The posix driver is only needed for GoogleTest; the stub links with the
  # plain win32-model driver.
  set_target_properties(${target} PROPERTIES RULE_LAUNCH_LINK
    "${CMAKE_CURRENT_SOURCE_DIR}/cmake/link-win32-model.sh")
endfunction()
add_stub(quarn-stub ${STUB_NAME} WIN32)
add_stub(quarn-stub-console ${STUB_NAME}-console "")

add_subdirectory(bench)
add_subdirectory(tests/standin)
add_subdirectory(tests/tools)
add_subdirectory(tests/unit)
if(QUARN_FLAVOUR STREQUAL "x64")
  add_subdirectory(generator)
endif()
