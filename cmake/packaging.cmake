# The Debian package of the pager, built from this configuration with
# "cpack -G DEB". It installs under the configured prefix, where the program
# looks for its help file, so configure with -DCMAKE_INSTALL_PREFIX=/usr for
# a package of the system. The run-time dependencies (the terminal library,
# the C and C++ libraries) are computed from the binaries by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME zvorn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "zvorn")
set(CPACK_PACKAGE_CONTACT "zvorn maintainers <maintainers@zvorn.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "terminal pager for text and GB2312 Chinese files")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "zvorn shows text files, or its standard input, one screenful at a time on a
character terminal: it pages and jumps through them, searches them with
regular expressions and highlights the matches, keeps marks, follows growing
files and moves between several files. Its default character set keeps
double-byte GB2312 characters whole. vornkey compiles key bindings for it.")

include(CPack)
