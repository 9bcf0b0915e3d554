# What `cmake --install` puts under the prefix: the program, its manual
# page, and the library with its header and CMake package files.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(UNIFORM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/uniform)

install(TARGETS uniform RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/uniform.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(TARGETS uniform_library EXPORT uniformTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/uniform
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT uniformTargets NAMESPACE uniform::
        DESTINATION ${UNIFORM_CMAKE_DIR})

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
        DESTINATION ${UNIFORM_CMAKE_DIR})
