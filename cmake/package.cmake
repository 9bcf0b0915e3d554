# `cpack -G DEB` in the build tree makes uniform_VERSION_ARCH.deb from the
# install rules, with its library dependencies found by dpkg-shlibdeps.
set(UNIFORM_MAINTAINER "uniform developers <uniform@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME uniform)
set(CPACK_PACKAGE_VENDOR "uniform developers")
set(CPACK_PACKAGE_CONTACT ${UNIFORM_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "normalise Latin-1 text: sites, e-mails and numbers become labels")
set(CPACK_PACKAGE_DESCRIPTION
    "uniform copies a Latin-1 text file to FILE.uniform, replacing every word
that holds www, ftp or http by SITE, every other word with @ by E-MAIL and
every other word with a digit by NUMERO, for language models and speech
recognisers. It works line by line, so split corpora can be normalised in
parallel. The package also holds the static library, its header
<uniform/normalise.h> and the CMake package files for find_package(uniform).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
