# Installs libmirk.so, its header, a CMake package (find_package(mirk) gives
# mirk::mirk) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS mirk EXPORT mirkTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/mirk.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(MIRK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mirk)
install(EXPORT mirkTargets NAMESPACE mirk:: DESTINATION ${MIRK_CMAKE_DIR})
configure_package_config_file(cmake/mirkConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/mirkConfig.cmake
  INSTALL_DESTINATION ${MIRK_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/mirkConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mirkConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/mirkConfigVersion.cmake
        DESTINATION ${MIRK_CMAKE_DIR})

# The prefix is found relative to the .pc file, so the tree can be moved.
file(RELATIVE_PATH MIRK_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" MIRK_PC_UP "${MIRK_PC_UP}")
set(MIRK_PC_PREFIX "\${pcfiledir}/${MIRK_PC_UP}")
configure_file(cmake/mirk.pc.in ${CMAKE_CURRENT_BINARY_DIR}/mirk.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/mirk.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
