# The end-to-end suite once more, against the Windows build run under Wine,
# with its own Wine prefix in the build folder.

# The Windows program is built by the suite itself, from this source tree,
# in this build folder: a uniform.exe from anywhere else could be older than
# the sources, or from another checkout, and the suite would pass or fail
# for code that is not the code under test.
set(windows_dir "${PROJECT_BINARY_DIR}/windows")
set(windows_exe "${windows_dir}/src/uniform.exe")
set(windows_cat_exe "${windows_dir}/src/uniformcat.exe")

set(wine_dir "${CMAKE_CURRENT_BINARY_DIR}/wine")
set(wine_env
    "WINEPREFIX=${wine_dir}/prefix" WINEARCH=win32 WINEDEBUG=-all
    # No offers to install Mono or Gecko, which a console program never uses.
    "WINEDLLOVERRIDES=mscoree,mshtml="
    # A home of its own: wineboot links the prefix's user folders to the
    # home folder and writes menu entries and file types into the XDG
    # folders, which are then the build folder's to remove.
    "HOME=${wine_dir}/home" "XDG_CONFIG_HOME=${wine_dir}/home/.config"
    "XDG_DATA_HOME=${wine_dir}/home/.local/share"
    "XDG_CACHE_HOME=${wine_dir}/home/.cache"
    # Wine's server makes its folder in TMPDIR (wine-XXXXXX, named in the
    # prefix) and leaves it behind; the tests' own folders go there too.
    "TMPDIR=${wine_dir}/tmp")

# The fixture "wine" has two set-up steps, which ctest runs side by side:
# the prefix, and the program.
add_test(NAME wine.prefix
         COMMAND "${CMAKE_COMMAND}" -D "READY_FILE=${wine_dir}/ready"
                 -P "${CMAKE_CURRENT_SOURCE_DIR}/wine_prefix.cmake")
set_tests_properties(wine.prefix PROPERTIES
                     FIXTURES_SETUP wine ENVIRONMENT "${wine_env}" TIMEOUT 300)

# The windows preset's own configuration, in this build folder: configuring
# again each time costs little and picks up any change to the presets or the
# toolchain file; ninja then rebuilds only what changed. Without the
# cross-compiler (the one cmake/mingw-w64-i686.cmake names) the step is
# skipped, and a program left from an earlier build is removed, so that the
# suite skips as "program not built" and never runs a stale one. A build
# that fails fails this step, and the suite is then not run.
add_test(NAME wine.build
         COMMAND sh -c [[
           cmake=$1 source=$2 build=$3 compiler=$4
           if ! command -v "$compiler" >/dev/null; then
             rm -f "$build/src/uniform.exe" "$build/src/uniformcat.exe"
             echo "skipped: $compiler is not installed (scripts/install-deps installs it)"
             exit 77
           fi
           "$cmake" -S "$source" --preset windows -B "$build" &&
             "$cmake" --build "$build"
         ]] sh "${CMAKE_COMMAND}" "${PROJECT_SOURCE_DIR}" "${windows_dir}"
            i686-w64-mingw32-g++-posix)
set_tests_properties(wine.build PROPERTIES
                     FIXTURES_SETUP wine SKIP_RETURN_CODE 77 TIMEOUT 900)

# The kernel tests of the Windows build (tests/windows), in three parts
# that run side by side: each kernel on Latin-1 pieces, on UTF-8 pieces,
# and the rest. Skipped where the build has none (no GoogleTest sources).
set(windows_kernel_tests "${windows_dir}/tests/windows/kernel_tests.exe")
foreach(name_and_part "latin1_pieces=Kernel.*" "utf8_pieces=Utf8Kernel.*"
        "rest=-Kernel.*:Utf8Kernel.*")
  string(REPLACE "=" ";" name_and_part "${name_and_part}")
  list(GET name_and_part 0 name)
  list(GET name_and_part 1 part)
  add_test(NAME wine.kernel_tests.${name}
           COMMAND sh -c [[
             if [ ! -e "$1" ]; then
               echo "skipped: the Windows build has no kernel tests (GoogleTest's sources, in /usr/src/googletest, are missing)"
               exit 77
             fi
             exec wine "$1" --gtest_brief=1 "--gtest_filter=$2"
           ]] sh "${windows_kernel_tests}" "${part}")
  set_tests_properties(wine.kernel_tests.${name} PROPERTIES
                       ENVIRONMENT "${wine_env}" FIXTURES_REQUIRED wine
                       SKIP_RETURN_CODE 77 TIMEOUT 900)
endforeach()

gtest_discover_tests(e2e_tests TEST_PREFIX "wine." TEST_LIST wine_e2e_tests)
gtest_discover_tests(uniformcat_tests TEST_PREFIX "wine."
                     TEST_LIST wine_uniformcat_tests)

# gtest_discover_tests passes a single environment variable through, and
# Wine needs several: they are set when ctest loads the discovered tests.
# Wine's own services may keep a test's output pipe open after the test has
# ended, so that ctest would wait for it as long as its default allows (25
# minutes): each test gets the timeout the native suite has.
set(env ${wine_env} "UNIFORM_BINARY=${windows_exe}"
        "UNIFORM_HOLD_OPEN_BINARY=${windows_dir}/tests/windows/hold_open.exe"
        UNIFORM_LAUNCHER=wine UNIFORM_TARGET=windows
        "UNIFORM_LAUNCHER_READY=${wine_dir}/ready")
set(env_file "${CMAKE_CURRENT_BINARY_DIR}/wine_suite_env.cmake")
file(WRITE "${env_file}"
     "set_tests_properties(\${wine_e2e_tests} PROPERTIES\n"
     "  ENVIRONMENT \"${env}\" FIXTURES_REQUIRED wine\n"
     "  SKIP_RETURN_CODE 77 TIMEOUT 300)\n"
     "set_tests_properties(\${wine_uniformcat_tests} PROPERTIES\n"
     "  ENVIRONMENT \"${env};UNIFORMCAT_BINARY=${windows_cat_exe}\"\n"
     "  FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77 TIMEOUT 300)\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
