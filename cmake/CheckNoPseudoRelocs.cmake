# The stub has no C runtime start-up code, so nothing applies runtime
# pseudo-relocations: a reference to a library's data that needs one
# (auto-import) must fail the build instead of crashing at run time.
file(STRINGS "${MAP}" relocations REGEX "_rtr[0-9]+\\.o")
if(relocations)
  message(FATAL_ERROR "${MAP}: the stub needs runtime pseudo-relocations (data imported without dllimport):\n${relocations}")
endif()
