# make install (cmake --install) and make package (cpack): the programs, a man page for
# each, the guide, the examples and the licence, at the GNUInstallDirs places under the
# prefix. The package carries besides its Debian changelog and lintian's overrides
# (cmake/debian/), which make install leaves out.

# The folders files go to, relative to the prefix: an install notes which of them (and of
# their parents) it makes, for make uninstall.
set(BECKON_INSTALL_DIRS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR}
                        ${CMAKE_INSTALL_DOCDIR}/examples ${BECKON_KIT_INSTALL_DIRS})
file(GLOB_RECURSE example_entries LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/examples
     CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*)
foreach(entry ${example_entries})
  if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/examples/${entry})
    list(APPEND BECKON_INSTALL_DIRS ${CMAKE_INSTALL_DOCDIR}/examples/${entry})
  endif()
endforeach()
set(BECKON_FOLDERS_LIST ${CMAKE_BINARY_DIR}/install_folders.txt)
install(CODE "set(BECKON_INSTALL_DIRS \"${BECKON_INSTALL_DIRS}\")
set(BECKON_FOLDERS_LIST \"${BECKON_FOLDERS_LIST}\")
set(BECKON_FOLDERS_STEP before)
include(\"${CMAKE_SOURCE_DIR}/cmake/InstallFolders.cmake\")")

# A release build installs its programs stripped, as cmake --install --strip would.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()
install(TARGETS ${BECKON_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Stripped as Debian strips: without the compilers' and linkers' names either.
foreach(program ${BECKON_PROGRAMS})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
endforeach()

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

install(FILES README.md docs/SYSOP-GUIDE.md docs/WRITING-DOORS.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
include(cmake/KitInstall.cmake)

# The licence in Debian's machine-readable form, its text taken from LICENSE.
set(BECKON_DEBIAN_DIR ${CMAKE_SOURCE_DIR}/cmake/debian)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE
                                                               ${BECKON_DEBIAN_DIR}/changelog)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n+(Permission[^\n].*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no 'Copyright (c) YEARS HOLDER' line followed by the licence's text")
endif()
set(BECKON_COPYRIGHT ${CMAKE_MATCH_1})
# Each line indented by one space, an empty one written as " .".
string(REPLACE "\n\n" "\n.\n" BECKON_LICENSE_TEXT " ${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " BECKON_LICENSE_TEXT "${BECKON_LICENSE_TEXT}")
configure_file(${BECKON_DEBIAN_DIR}/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's Debian revision comes from its changelog, whose latest entry must be for
# this version.
file(STRINGS ${BECKON_DEBIAN_DIR}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^beckon \\(([^)]+)-([^)-]+)\\) ")
  message(FATAL_ERROR "cmake/debian/changelog: its first line is not 'beckon (VERSION-REVISION) ...'")
endif()
set(BECKON_DEBIAN_REVISION ${CMAKE_MATCH_2})
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  set(stale "cmake/debian/changelog: the latest entry is for ${CMAKE_MATCH_1}, the project is "
            "${PROJECT_VERSION}: add an entry for ${PROJECT_VERSION}-1 before making a package")
  string(CONCAT stale ${stale})
  message(WARNING "${stale}")
  install(CODE "message(FATAL_ERROR \"${stale}\")" COMPONENT deb EXCLUDE_FROM_ALL)
endif()
set(BECKON_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
add_custom_command(OUTPUT ${BECKON_DEBIAN_CHANGELOG}
                   COMMAND ${GZIP_PROGRAM} -9 -n -c ${BECKON_DEBIAN_DIR}/changelog > ${BECKON_DEBIAN_CHANGELOG}
                   DEPENDS ${BECKON_DEBIAN_DIR}/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${BECKON_DEBIAN_CHANGELOG})
add_dependencies(programs debian_changelog)
install(FILES ${BECKON_DEBIAN_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${BECKON_DEBIAN_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME beckon COMPONENT deb EXCLUDE_FROM_ALL)

install(CODE "set(BECKON_FOLDERS_STEP after)
include(\"${CMAKE_SOURCE_DIR}/cmake/InstallFolders.cmake\")")

# The Debian package: what make install puts under /usr and the package's own files,
# depending on the run-time libraries the programs link (found by dpkg-shlibdeps),
# nothing of the build.
set(BECKON_MAINTAINER "the beckon authors <beckon@example.org>"
    CACHE STRING "The Debian package's maintainer: a name and an e-mail address in <>")
if(NOT BECKON_MAINTAINER MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ .]+>$")
  message(FATAL_ERROR "BECKON_MAINTAINER is '${BECKON_MAINTAINER}': a name and an e-mail "
                      "address are needed, such as 'Jane Sysop <jane@bbs.example.org>'")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME beckon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${BECKON_DEBIAN_REVISION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that tells a caller whether the sysop is available for chat")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "beckon is a BBS door for Linux: started by a BBS while a caller is on line, it\n"
       "reads the node status file SFNODE.DAT and shows the caller whether the sysop is\n"
       "available for chat, with a sysop screen, status bar and function keys beside\n"
       "the caller. doorinfo shows what the door reads from a node's configuration and\n"
       "drop file; nodestatus shows and sets the sysop's availability in SFNODE.DAT;\n"
       "doorwatch shows a running door's screen and takes its sysop keys on any\n"
       "terminal of the door's user, or in a web browser. The door kit under it,
"
       "doorlib, comes too: its headers, static library, CMake package and pkg-config
"
       "file, for building other doors on it (WRITING-DOORS.md).")
set(CPACK_PACKAGE_CONTACT ${BECKON_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BECKON_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The files make install puts in place (component Unspecified), then the package's own.
set(CPACK_INSTALL_CMAKE_PROJECTS ${CMAKE_BINARY_DIR} ${PROJECT_NAME} Unspecified /
                                 ${CMAKE_BINARY_DIR} ${PROJECT_NAME} kit /
                                 ${CMAKE_BINARY_DIR} ${PROJECT_NAME} deb /)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
