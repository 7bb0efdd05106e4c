# What `cmake --install` puts under the prefix: the library under its own
# name, its headers under include/qvSuite, the programs (their rules stand
# where they are built), a CMake package and a pkg-config file. Both
# package files name the library by its path: it has no "lib" prefix, so
# -lqvSuite would not find it.
include(CMakePackageConfigHelpers)

set(QV_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qvSuite)
set(QV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qvSuite)
set(QV_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS qvSuite LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The icon shapes of the scene-graph viewer. The library looks for them
# (after IV_GRAPH_DIR and the scene reader's directories) where they are
# installed, then beside itself: as installed (a moved tree), and as built
# (lib/../share/qvSuite), where the build puts a copy for the tests and
# the programs that run from the build tree.
set(QV_ICON_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/qvSuite)
install(FILES ${PROJECT_SOURCE_DIR}/data/nodalIcons.iv DESTINATION ${QV_ICON_INSTALL_DIR})
configure_file(${PROJECT_SOURCE_DIR}/data/nodalIcons.iv
               ${CMAKE_BINARY_DIR}/share/qvSuite/nodalIcons.iv COPYONLY)
file(RELATIVE_PATH QV_ICON_LIBRARY_RELATIVE_DIR
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_PREFIX}/${QV_ICON_INSTALL_DIR})
file(RELATIVE_PATH QV_ICON_BUILD_RELATIVE_DIR
     ${CMAKE_LIBRARY_OUTPUT_DIRECTORY} ${CMAKE_BINARY_DIR}/share/qvSuite)
target_compile_definitions(qvSuite PRIVATE
  QV_ICON_INSTALL_DIR="${CMAKE_INSTALL_FULL_DATADIR}/qvSuite"
  QV_ICON_LIBRARY_RELATIVE_DIR="${QV_ICON_LIBRARY_RELATIVE_DIR}"
  QV_ICON_BUILD_RELATIVE_DIR="${QV_ICON_BUILD_RELATIVE_DIR}")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${QV_INSTALL_INCLUDEDIR})

# The scene library, its Xt binding, Motif and GLw as found for this build;
# a consumer looks for them there first.
foreach(lib INVENTOR_LIB INVENTOR_XT_LIB MOTIF_LIB GLW_LIB)
  get_filename_component(dir ${${lib}} DIRECTORY)
  list(APPEND QV_DEPENDENCY_LIB_DIRS ${dir})
endforeach()
list(REMOVE_DUPLICATES QV_DEPENDENCY_LIB_DIRS)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qvSuiteConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/qvSuiteConfig.cmake
  INSTALL_DESTINATION ${QV_INSTALL_CMAKEDIR}
  PATH_VARS QV_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/qvSuiteConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/qvSuiteConfig.cmake
              ${CMAKE_BINARY_DIR}/package/qvSuiteConfigVersion.cmake
        DESTINATION ${QV_INSTALL_CMAKEDIR})

# pkg-config: paths relative to the file itself, so the tree can move.
file(RELATIVE_PATH QV_PC_TO_PREFIX
     ${CMAKE_INSTALL_PREFIX}/${QV_INSTALL_PKGCONFIGDIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" QV_PC_TO_PREFIX "${QV_PC_TO_PREFIX}")
set(QV_PC_CFLAGS "")
if(NOT INVENTOR_INCLUDE IN_LIST CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
  set(QV_PC_CFLAGS "-I${INVENTOR_INCLUDE}")
endif()
set(QV_PC_LIBS "")
foreach(dir ${QV_DEPENDENCY_LIB_DIRS})
  if(NOT dir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    string(APPEND QV_PC_LIBS " -L${dir}")
  endif()
endforeach()
# Motif is loaded before Xt, whose vendor shell it replaces.
string(APPEND QV_PC_LIBS " -Wl,--push-state,--no-as-needed,-lXm,--pop-state"
                         " -lInventorXt -lInventor -lGLw -lXm -ldl -lpthread")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qvsuite.pc.in ${CMAKE_BINARY_DIR}/package/qvsuite.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/qvsuite.pc DESTINATION ${QV_INSTALL_PKGCONFIGDIR})
