# make install's rules for the door kit (cmake/Kit.cmake), as component kit: the headers,
# the archive, the CMake package and doorlib.pc.
install(FILES doorlib/Door.h doorlib/doorlib.h DESTINATION ${DOORLIB_KIT_INCLUDE_DIR} COMPONENT kit)
install(FILES ${DOORLIB_KIT_ARCHIVE} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT kit)
install(FILES ${CMAKE_BINARY_DIR}/kit/doorlibConfig.cmake ${CMAKE_BINARY_DIR}/kit/doorlibConfigVersion.cmake
        DESTINATION ${DOORLIB_KIT_CMAKE_DIR} COMPONENT kit)
install(FILES ${CMAKE_BINARY_DIR}/kit/doorlib.pc DESTINATION ${DOORLIB_KIT_PC_DIR} COMPONENT kit)
