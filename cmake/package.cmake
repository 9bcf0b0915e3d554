# `cpack -G DEB` in the build tree makes two Debian packages from the
# install components of cmake/install.cmake, with their library
# dependencies found by dpkg-shlibdeps:
#   uniform_VERSION-REVISION_ARCH.deb          the programs, their manual pages
#   libuniform-dev_VERSION-REVISION_ARCH.deb   library, header, CMake files
#   python3-uniform_VERSION-REVISION_ARCH.deb  the Python module, when built
set(UNIFORM_MAINTAINER "uniform developers <uniform@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")

# Component name -> Debian package.
set(UNIFORM_DEB_COMPONENTS program development)
set(UNIFORM_DEB_PACKAGE_program uniform)
set(UNIFORM_DEB_PACKAGE_development libuniform-dev)
if(UNIFORM_BUILD_PYTHON)
  list(APPEND UNIFORM_DEB_COMPONENTS python_package)
  set(UNIFORM_DEB_PACKAGE_python_package python3-uniform)
endif()

# What Debian asks of every package beyond the installed files: the manual
# pages compressed, a copyright file and the Debian changelog, and where a
# lintian tag is wrong for this project, the override saying why. They are
# EXCLUDE_FROM_ALL, so that only a component install, which is what cpack
# does, puts them in; a plain `cmake --install` leaves them out.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(packaging ${PROJECT_SOURCE_DIR}/packaging)

  # The Debian revision comes from the latest changelog entry, and the
  # upstream version there must be the project's, so that the package's
  # version and its changelog's always agree: a new version needs a new
  # entry in packaging/changelog.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${packaging}/changelog)
  file(STRINGS ${packaging}/changelog latest LIMIT_COUNT 1)
  if(NOT latest MATCHES "^uniform \\(([^ ()-]+)-([^ ()-]+)\\) ")
    message(FATAL_ERROR "packaging/changelog: the first line is not "
            "'uniform (VERSION-REVISION) ...' but: ${latest}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog: the latest entry is for "
            "${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}; add an entry "
            "for ${PROJECT_VERSION}")
  endif()
  set(UNIFORM_DEB_REVISION ${CMAKE_MATCH_2})

  # gzip -9n: Debian's compression, with no name or time stamp stored, so
  # that the same sources make the same package.
  find_program(UNIFORM_GZIP gzip REQUIRED)
  set(deb_dir ${PROJECT_BINARY_DIR}/deb)
  set(deb_files)
  function(uniform_deb_gzip source output)
    string(REGEX REPLACE "\\.gz$" "" plain "${output}")
    get_filename_component(dir "${output}" DIRECTORY)
    add_custom_command(OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
      COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${plain}"
      COMMAND ${UNIFORM_GZIP} -9nf "${plain}"
      DEPENDS "${source}" VERBATIM)
    set(deb_files ${deb_files} "${output}" PARENT_SCOPE)
  endfunction()

  foreach(page IN LISTS UNIFORM_MAN_PAGES)
    get_filename_component(name "${page}" NAME)
    string(REGEX REPLACE "^.*\\.([^.]+)$" "\\1" section "${page}")
    uniform_deb_gzip(${PROJECT_SOURCE_DIR}/${page} ${deb_dir}/man/${name}.gz)
    install(FILES ${deb_dir}/man/${name}.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
            COMPONENT program EXCLUDE_FROM_ALL)
  endforeach()

  uniform_deb_gzip(${packaging}/changelog ${deb_dir}/changelog.Debian.gz)
  foreach(component IN LISTS UNIFORM_DEB_COMPONENTS)
    set(package ${UNIFORM_DEB_PACKAGE_${component}})
    install(FILES ${packaging}/copyright ${deb_dir}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
            COMPONENT ${component} EXCLUDE_FROM_ALL)
    # One file of overrides, each with its reason, holds for both packages.
    install(FILES ${packaging}/lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
            RENAME ${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()
  # A cross build's programs are for another architecture, whose
  # libraries dpkg-shlibdeps finds only where the cross packages put them:
  # their dependencies are worked out after the build
  # (deb_cross_depends.cmake) and read when cpack runs.
  if(CMAKE_CROSSCOMPILING)
    set(deb_architectures aarch64=arm64)
    foreach(pair IN LISTS deb_architectures)
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 processor)
      list(GET pair 1 architecture)
      if(CMAKE_SYSTEM_PROCESSOR STREQUAL processor)
        set(UNIFORM_DEB_ARCHITECTURE ${architecture})
      endif()
    endforeach()
    if(NOT DEFINED UNIFORM_DEB_ARCHITECTURE)
      message(FATAL_ERROR "no Debian architecture for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    set(depends_file ${deb_dir}/program.depends)
    add_custom_command(OUTPUT ${depends_file}
      COMMAND ${CMAKE_COMMAND} -D ARCHITECTURE=${UNIFORM_DEB_ARCHITECTURE}
              -D LIBRARY_DIR=${CMAKE_FIND_ROOT_PATH}/lib
              "-D PROGRAMS=$<TARGET_FILE:uniform>|$<TARGET_FILE:uniformcat>"
              -D OUTPUT=${depends_file}
              -P ${PROJECT_SOURCE_DIR}/cmake/deb_cross_depends.cmake
      DEPENDS uniform uniformcat ${PROJECT_SOURCE_DIR}/cmake/deb_cross_depends.cmake
      VERBATIM)
    list(APPEND deb_files ${depends_file})
    file(WRITE ${deb_dir}/cpack_cross.cmake
         "file(READ \"${depends_file}\" CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS)\n")
    set(CPACK_PROJECT_CONFIG_FILE ${deb_dir}/cpack_cross.cmake)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${UNIFORM_DEB_ARCHITECTURE})
  endif()
  add_custom_target(uniform_deb_files ALL DEPENDS ${deb_files})
endif()

set(CPACK_PACKAGE_NAME uniform)
set(CPACK_PACKAGE_VENDOR "uniform developers")
set(CPACK_PACKAGE_CONTACT ${UNIFORM_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# An install makes its folders with the umask's bits, 0775 under a umask of
# 002; Debian wants 0755.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${UNIFORM_DEB_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${UNIFORM_DEB_REVISION})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The first line of each description is its synopsis. The descriptions are
# UTF-8, as Debian's control files are; the label is NÚMERO there, and the
# Latin-1 byte 0xDA only in what the program writes.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${UNIFORM_DEB_PACKAGE_program})
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION text)
if(NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
    "normalise Latin-1 text: sites, e-mails and numbers become labels
uniform copies a Latin-1 text file to FILE.uniform, replacing every word
that holds www, ftp or http by SITE, every other word with @ by E-MAIL and
every other word with a digit by NÚMERO, for language models and speech
recognisers. uniformcat does the same as a filter, from files or standard
input to standard output, in Latin-1 or, with --utf8, in UTF-8. Both work
line by line, so split corpora can be normalised in parallel.
.
The same normalisation, as C++ library calls, is in libuniform-dev.")

# A static library with its header: it needs no shared library at run
# time, and nothing of the program's package.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${UNIFORM_DEB_PACKAGE_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "C++ library to normalise Latin-1 text: sites, e-mails, numbers
The static library libuniform.a and its header <uniform/normalise.h>
declare uniform::normalise() and uniform::normalise_utf8(), which return
exactly the bytes that the programs write: every word that holds www, ftp
or http becomes
SITE, every other word with @ becomes E-MAIL and every other word with a
digit becomes NÚMERO.
.
The CMake package files let a project use it through find_package(uniform)
and the target uniform::uniform.")

# The module for the Python it was built with, where Debian's Python
# packages go. ${python3:Depends} needs debhelper: the range is written
# from the interpreter's version instead. py3compile and py3clean make and
# remove the byte-code, so that the package holds none and a purge leaves
# none behind.
if(UNIFORM_BUILD_PYTHON)
  set(py ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR})
  math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_NAME python3-uniform)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_DEPENDS
      "python3 (>= ${py}~), python3 (<< ${Python_VERSION_MAJOR}.${next_minor})")
  foreach(script postinst prerm)
    configure_file(${packaging}/python3-uniform.${script}
                   ${deb_dir}/python3-uniform/${script} @ONLY)
  endforeach()
  set(CPACK_DEBIAN_PYTHON_PACKAGE_PACKAGE_CONTROL_EXTRA
      ${deb_dir}/python3-uniform/postinst ${deb_dir}/python3-uniform/prerm)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DESCRIPTION
      "Python module to normalise text: sites, e-mails and numbers
The module uniform puts the normaliser of the programs uniform and
uniformcat one import away: normalise() for a str or bytes, normalise_many()
for a column or a batch, spread over the cores, normalise_file() and
normalise_stream() for files and file objects. Every word that holds www,
ftp or http becomes SITE, every other word with @ becomes E-MAIL and every
other word with a digit becomes NÚMERO, byte for byte as the programs do.")
endif()

include(CPack)
