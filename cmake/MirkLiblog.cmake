# Android's log library as the target mirk::liblog, if it is there: the NDK's
# liblog on Android; elsewhere a host build of it (Debian's
# android-liblog-dev keeps header and library in android/ subfolders).
if(ANDROID)
  add_library(mirk::liblog INTERFACE IMPORTED)
  set_target_properties(mirk::liblog PROPERTIES INTERFACE_LINK_LIBRARIES log)
else()
  find_path(MIRK_LIBLOG_INCLUDE_DIR android/log.h PATH_SUFFIXES android)
  find_library(MIRK_LIBLOG_LIBRARY log PATH_SUFFIXES android)
  if(MIRK_LIBLOG_INCLUDE_DIR AND MIRK_LIBLOG_LIBRARY)
    add_library(mirk::liblog UNKNOWN IMPORTED)
    set_target_properties(mirk::liblog PROPERTIES
      IMPORTED_LOCATION ${MIRK_LIBLOG_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${MIRK_LIBLOG_INCLUDE_DIR})
  endif()
endif()
