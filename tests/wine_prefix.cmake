# Run by ctest (cmake -P) before the Wine suite: creates the suite's own
# Wine prefix once, so that no test pays for wine's first start, and checks
# that a 32-bit Windows program starts and hands back its exit status.
# Leaves "ready" in READY_FILE, or the reason why Wine cannot run here; the
# suite's tests then skip with that reason. WINEPREFIX and the other WINE
# variables come from the test's environment.
cmake_minimum_required(VERSION 3.25)

function(report status)
  file(WRITE "${READY_FILE}" "${status}\n")
  message(STATUS "Wine suite: ${status}")
endfunction()

file(REMOVE "${READY_FILE}")
find_program(WINE wine)
# The home and temporary folders that the suite gives Wine, in the build
# folder.
file(MAKE_DIRECTORY "$ENV{HOME}" "$ENV{TMPDIR}")
if(NOT WINE)
  report("wine is not installed (scripts/install-deps installs it)")
  return()
endif()

if(NOT EXISTS "$ENV{WINEPREFIX}/system.reg")
  # wine makes the prefix folder itself, but not the folders above it.
  get_filename_component(prefix_parent "$ENV{WINEPREFIX}" DIRECTORY)
  file(MAKE_DIRECTORY "${prefix_parent}")
  execute_process(COMMAND "${WINE}" wineboot --init
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out
                  TIMEOUT 240)
  if(NOT status EQUAL 0)
    report("wineboot --init failed (${status}): ${out}")
    return()
  endif()
endif()

# cmd.exe of a win32 prefix is a 32-bit program, like uniform.exe.
execute_process(COMMAND "${WINE}" cmd /c exit 7
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out
                TIMEOUT 120)
if(NOT status EQUAL 7)
  report("wine cannot run a 32-bit program (${status}): ${out}")
  return()
endif()
report("ready")
