# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE, cmake/Install.cmake):
# a Debian package that does not name the exact Qt it was built with is not made.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_SHEETLOOM_QT_ABI_PROBLEM)
  message(FATAL_ERROR "The package cannot name the Qt it needs: ${CPACK_SHEETLOOM_QT_ABI_PROBLEM}")
endif()
