# The end-to-end suite once more, against the Windows build run under Wine,
# with its own Wine prefix in the build folder.
set(UNIFORM_WINDOWS_EXE "${PROJECT_SOURCE_DIR}/build/windows/src/uniform.exe"
    CACHE FILEPATH "The Windows build of uniform that the Wine suite runs")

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
    "XDG_CACHE_HOME=${wine_dir}/home/.cache")

add_test(NAME wine.prefix
         COMMAND "${CMAKE_COMMAND}" -D "READY_FILE=${wine_dir}/ready"
                 -P "${CMAKE_CURRENT_SOURCE_DIR}/wine_prefix.cmake")
set_tests_properties(wine.prefix PROPERTIES
                     FIXTURES_SETUP wine ENVIRONMENT "${wine_env}" TIMEOUT 300)

gtest_discover_tests(e2e_tests TEST_PREFIX "wine." TEST_LIST wine_e2e_tests)

# gtest_discover_tests passes a single environment variable through, and
# Wine needs several: they are set when ctest loads the discovered tests.
set(env ${wine_env} "UNIFORM_BINARY=${UNIFORM_WINDOWS_EXE}"
        UNIFORM_LAUNCHER=wine UNIFORM_TARGET=windows
        "UNIFORM_LAUNCHER_READY=${wine_dir}/ready")
set(env_file "${CMAKE_CURRENT_BINARY_DIR}/wine_suite_env.cmake")
file(WRITE "${env_file}"
     "set_tests_properties(\${wine_e2e_tests} PROPERTIES\n"
     "  ENVIRONMENT \"${env}\" FIXTURES_REQUIRED wine\n"
     "  SKIP_RETURN_CODE 77)\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
