# What `cmake --install` puts under the prefix: the programs, their manual
# pages, and the library with its header and CMake package files.
#
# Every rule names the component it belongs to, because cpack makes one
# Debian package of each (cmake/package.cmake):
#   program      the package uniform: the programs
#   manual       the manual pages as written, for a plain `cmake --install`;
#                the package holds them compressed instead
#   development  the package libuniform-dev: library, header, CMake files
# A rule without a component would land in neither package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(UNIFORM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/uniform)

# The programs of the uniform package and their manual pages. Adding one is
# its target name in UNIFORM_PROGRAMS and its page in UNIFORM_MAN_PAGES;
# the package, its compressed page and the package test follow from these
# lists. (scripts/uninstall names the installed files one by one: add the
# program and its page there too.)
set(UNIFORM_PROGRAMS uniform uniformcat)
set(UNIFORM_MAN_PAGES man/uniform.1 man/uniformcat.1)

install(TARGETS ${UNIFORM_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT program)
foreach(page IN LISTS UNIFORM_MAN_PAGES)
  # The section is the file name's extension: man/uniform.1 goes to man1.
  string(REGEX REPLACE "^.*\\.([^.]+)$" "\\1" section "${page}")
  install(FILES ${PROJECT_SOURCE_DIR}/${page}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT manual)
endforeach()

install(TARGETS uniform_library EXPORT uniformTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/uniform
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT uniformTargets NAMESPACE uniform::
        DESTINATION ${UNIFORM_CMAKE_DIR} COMPONENT development)

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/uniformConfig.cmake.in
  ${PROJECT_BINARY_DIR}/uniformConfig.cmake
  INSTALL_DESTINATION ${UNIFORM_CMAKE_DIR})
# Same major version: an API change bumps the major number.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/uniformConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/uniformConfig.cmake
              ${PROJECT_BINARY_DIR}/uniformConfigVersion.cmake
        DESTINATION ${UNIFORM_CMAKE_DIR} COMPONENT development)
