# The door kit: the library's public headers (doorlib/Door.h, doorlib/doorlib.h), one static
# archive with the library, the modelled PC and the Linux host in it, a CMake package
# (find_package(doorlib), target doorlib::doorlib) and doorlib.pc. make install puts them
# in place with the programs; component kit alone is the kit.

# The public calls over the library; a layer of its own, tested on the simulated PC.
file(GLOB DOORLIB_KIT_SOURCES CONFIGURE_DEPENDS doorlib/kit/*.cpp)
list(FILTER DOORLIB_KIT_SOURCES EXCLUDE REGEX ".*/Start\\.cpp$")
add_library(doorlib_kit STATIC ${DOORLIB_KIT_SOURCES})
target_link_libraries(doorlib_kit PUBLIC doorlib)
beckon_layers(doorlib_kit platform doorlib)

# The one start call, which alone of the kit sees the host.
add_library(doorlib_start STATIC doorlib/kit/Start.cpp)
target_link_libraries(doorlib_start PUBLIC doorlib_kit platform_host)
beckon_layers(doorlib_start platform platform/host doorlib)

# The archive a door links: every object of the layers under the start call, in one file.
set(DOORLIB_KIT_ARCHIVE ${CMAKE_BINARY_DIR}/kit/libdoorlib.a)
set(DOORLIB_KIT_PARTS doorlib_start doorlib_kit doorlib platform_host platform_host_sys platform)
set(script "CREATE ${DOORLIB_KIT_ARCHIVE}\n")
foreach(part ${DOORLIB_KIT_PARTS})
  string(APPEND script "ADDLIB $<TARGET_FILE:${part}>\n")
endforeach()
string(APPEND script "SAVE\nEND\n")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/kit/libdoorlib.mri CONTENT "${script}")
add_custom_command(OUTPUT ${DOORLIB_KIT_ARCHIVE}
                   COMMAND ${CMAKE_COMMAND} -E rm -f ${DOORLIB_KIT_ARCHIVE}
                   COMMAND ${CMAKE_AR} -M < ${CMAKE_BINARY_DIR}/kit/libdoorlib.mri
                   COMMAND ${CMAKE_RANLIB} ${DOORLIB_KIT_ARCHIVE}
                   DEPENDS ${DOORLIB_KIT_PARTS} ${CMAKE_BINARY_DIR}/kit/libdoorlib.mri
                   COMMENT "The door kit's archive, libdoorlib.a")
add_custom_target(doorlib_archive ALL DEPENDS ${DOORLIB_KIT_ARCHIVE})
add_dependencies(programs doorlib_archive)

# What a door links beside the archive: the host's libraries as the programs link them.
set(DOORLIB_KIT_LINK ncursesw tinfo telnet z)

set(DOORLIB_KIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/doorlib)
set(DOORLIB_KIT_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(DOORLIB_KIT_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/doorlib)
set(BECKON_KIT_INSTALL_DIRS ${DOORLIB_KIT_INCLUDE_DIR} ${CMAKE_INSTALL_LIBDIR} ${DOORLIB_KIT_CMAKE_DIR}
                            ${DOORLIB_KIT_PC_DIR})
# The package's prefix, from the config file's own place: a staged kit works where it lies.
file(RELATIVE_PATH DOORLIB_KIT_CONFIG_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${DOORLIB_KIT_CMAKE_DIR}
     ${CMAKE_INSTALL_PREFIX})
configure_file(cmake/kit/doorlibConfig.cmake.in ${CMAKE_BINARY_DIR}/kit/doorlibConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/doorlibConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
configure_file(cmake/kit/doorlib.pc.in ${CMAKE_BINARY_DIR}/kit/doorlib.pc @ONLY)

# Its install rules: cmake/KitInstall.cmake, among the others of make install.
