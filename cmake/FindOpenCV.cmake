# Finds the OpenCV modules of Debian's per-module -dev packages, which ship
# headers and libraries but no CMake package or pkg-config file.
#   find_package(OpenCV REQUIRED COMPONENTS core imgproc)
# defines the imported targets opencv_<component>.
include(FindPackageHandleStandardArgs)

find_path(OpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
# cvconfig.h lives in the architecture's own include directory.
if(CMAKE_LIBRARY_ARCHITECTURE)
  find_path(OpenCV_ARCH_INCLUDE_DIR opencv2/cvconfig.h
            PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/opencv4 NO_DEFAULT_PATH)
endif()

set(_opencv_required OpenCV_INCLUDE_DIR)
foreach(_c IN LISTS OpenCV_FIND_COMPONENTS)
  find_library(OpenCV_${_c}_LIBRARY opencv_${_c})
  if(OpenCV_${_c}_LIBRARY)
    set(OpenCV_${_c}_FOUND TRUE)
  endif()
  list(APPEND _opencv_required OpenCV_${_c}_LIBRARY)
endforeach()

find_package_handle_standard_args(OpenCV REQUIRED_VARS ${_opencv_required} HANDLE_COMPONENTS)

if(OpenCV_FOUND)
  set(OpenCV_INCLUDE_DIRS ${OpenCV_INCLUDE_DIR})
  if(OpenCV_ARCH_INCLUDE_DIR)
    list(APPEND OpenCV_INCLUDE_DIRS ${OpenCV_ARCH_INCLUDE_DIR})
  endif()
  foreach(_c IN LISTS OpenCV_FIND_COMPONENTS)
    if(NOT TARGET opencv_${_c})
      add_library(opencv_${_c} UNKNOWN IMPORTED)
      set_target_properties(opencv_${_c} PROPERTIES
        IMPORTED_LOCATION ${OpenCV_${_c}_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES "${OpenCV_INCLUDE_DIRS}")
    endif()
  endforeach()
endif()
