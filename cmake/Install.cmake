# make install (cmake --install) and make package (cpack): the programs, a man page for
# each, the guide and the examples, at the GNUInstallDirs places under the prefix.

# A release build installs its programs stripped, as cmake --install --strip would.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()
install(TARGETS ${BECKON_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages go compressed, as Debian keeps them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(BECKON_MAN_PAGES)
foreach(program ${BECKON_PROGRAMS})
  set(page ${CMAKE_SOURCE_DIR}/docs/man/${program}.1)
  set(packed ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${packed}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${GZIP_PROGRAM} -9 -n -c ${page} > ${packed}
                     DEPENDS ${page} VERBATIM)
  list(APPEND BECKON_MAN_PAGES ${packed})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${BECKON_MAN_PAGES})
add_dependencies(programs man_pages)
install(FILES ${BECKON_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md docs/SYSOP-GUIDE.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian package: what make install puts under /usr, depending on the run-time
# libraries the programs link (found by dpkg-shlibdeps), nothing of the build.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME beckon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that tells a caller whether the sysop is available for chat")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "beckon is a BBS door for Linux: started by a BBS while a caller is on line, it\n"
       "reads the node status file SFNODE.DAT and shows the caller whether the sysop is\n"
       "available for chat, with a sysop screen, status bar and function keys beside\n"
       "the caller. doorinfo shows what the door reads from a node's configuration and\n"
       "drop file; nodestatus shows and sets the sysop's availability in SFNODE.DAT;\n"
       "doorwatch shows a running door's screen and takes its sysop keys on any\n"
       "terminal of the door's user.")
set(CPACK_PACKAGE_CONTACT "beckon maintainers <beckon@localhost>"
    CACHE STRING "The package's maintainer field")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
