# The Depends line of a cross build's program package, for a system of
# the target architecture: dpkg-shlibdeps reads the target's libraries
# where the cross packages put them (LIBRARY_DIR), and names the packages
# that hold them there (libc6:arm64, libgcc-s1-arm64-cross); on the target
# these are the plain packages. A library whose cross package gives no
# version (libstdc++6) is asked for at least the major version of the one
# the program was linked against.
#
#   cmake -D ARCHITECTURE=arm64 -D LIBRARY_DIR=DIR -D PROGRAMS="A|B"
#         -D OUTPUT=FILE -P deb_cross_depends.cmake
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
set(work ${OUTPUT}.work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control
     "Source: uniform\n\nPackage: uniform\nArchitecture: ${ARCHITECTURE}\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${ARCHITECTURE}
          dpkg-shlibdeps -O -l${LIBRARY_DIR} ${PROGRAMS}
  WORKING_DIRECTORY ${work} OUTPUT_VARIABLE out ERROR_VARIABLE err
  RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
file(REMOVE_RECURSE ${work})
if(NOT status EQUAL 0 OR NOT out MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${err}${out}")
endif()
set(depends ${CMAKE_MATCH_1})
string(REPLACE "-${ARCHITECTURE}-cross" "" depends "${depends}")
string(REPLACE ":${ARCHITECTURE}" "" depends "${depends}")
if(depends MATCHES "libstdc\\+\\+6(,|$)")
  execute_process(
    COMMAND dpkg-query -W -f=\${Version} libstdc++6-${ARCHITECTURE}-cross
    OUTPUT_VARIABLE version RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT version MATCHES "^([0-9]+)\\.")
    message(FATAL_ERROR "no version of libstdc++6-${ARCHITECTURE}-cross")
  endif()
  string(REGEX REPLACE "libstdc\\+\\+6(,|$)"
         "libstdc++6 (>= ${CMAKE_MATCH_1})\\1" depends "${depends}")
endif()
file(WRITE ${OUTPUT} "${depends}")
