# The Debian package of the pager, built from this configuration with
# "cpack -G DEB". It installs under the configured prefix, where the program
# looks for its help file and its filter module, so configure with
# -DCMAKE_INSTALL_PREFIX=/usr for a package of the system, and with
# -DZVORN_BUILD_TREE_HELP=OFF, so that the program holds no path of the
# build tree (cpack refuses otherwise). The run-time dependencies (the
# terminal library, utf8proc and the C library of the programs; RE2 and the
# C++ library of the search's filter module, which the package puts in the
# program's private folder of libraries) are computed from the binaries by
# dpkg-shlibdeps. The package offers the pager as the "pager" alternative;
# lintian finds no error in it.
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

# The maintainer scripts: postinst adds the "pager" alternative (with a
# priority above the other pagers', so that installing this one makes it the
# system's pager), prerm withdraws it.
set(ZVORN_INSTALLED_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/zvorn)
set(ZVORN_INSTALLED_PAGE ${CMAKE_INSTALL_FULL_MANDIR}/man1/zvorn.1.gz)
foreach(script postinst prerm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/${script}.in ${CMAKE_BINARY_DIR}/debian/${script}
    @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${CMAKE_BINARY_DIR}/debian/postinst;${CMAKE_BINARY_DIR}/debian/prerm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_ZVORN_BUILD_TREE_HELP ${ZVORN_BUILD_TREE_HELP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/check_package_build.cmake)

include(CPack)
