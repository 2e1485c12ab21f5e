# The program as a desktop program: its Windows version resource, and on Linux the
# installation (program, desktop entry, AppStream metainfo, icons, help page, licence) and the
# Debian package.

if(WIN32)
  target_sources(sheetloom PRIVATE "${SHEETLOOM_GENERATED_DIR}/sheetloom.rc")
endif()

# Text that goes into XML must not break it.
function(sheetloom_xml_text value out)
  string(REPLACE "&" "&amp;" value "${value}")
  string(REPLACE "<" "&lt;" value "${value}")
  string(REPLACE ">" "&gt;" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
sheetloom_xml_text("${HomePageAddress}" HomePageAddress_XML)

configure_file(resources/sheetloom.desktop.in
  "${SHEETLOOM_GENERATED_DIR}/${SHEETLOOM_APP_ID}.desktop" @ONLY)
configure_file(resources/sheetloom.metainfo.xml.in
  "${SHEETLOOM_GENERATED_DIR}/${SHEETLOOM_APP_ID}.metainfo.xml" @ONLY)

# The icon is kept as 32 x 32 XPM text; desktops want PNG files in the usual sizes.
set(SHEETLOOM_ICON_SIZES 16 22 24 32 48 64 128 256)
add_executable(sheetloom_xpm_to_png tools/XpmToPng.cpp ui/desktop/Pictures.cpp)
target_include_directories(sheetloom_xpm_to_png PRIVATE ui/desktop resources)
target_link_libraries(sheetloom_xpm_to_png PRIVATE Qt6::Widgets)
# A build step, not part of the program: no sanitizers, whatever the build.
set_target_properties(sheetloom_xpm_to_png PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
set(SHEETLOOM_ICON_DIR "${SHEETLOOM_GENERATED_DIR}/icons")
set(SHEETLOOM_ICON_PNGS)
foreach(size ${SHEETLOOM_ICON_SIZES})
  list(APPEND SHEETLOOM_ICON_PNGS "${SHEETLOOM_ICON_DIR}/${size}x${size}/apps/${SHEETLOOM_ICON_NAME}.png")
endforeach()
add_custom_command(OUTPUT ${SHEETLOOM_ICON_PNGS}
  COMMAND sheetloom_xpm_to_png "${PROJECT_SOURCE_DIR}/resources/sheetloom.xpm"
    "${SHEETLOOM_ICON_DIR}" "${SHEETLOOM_ICON_NAME}" ${SHEETLOOM_ICON_SIZES}
  DEPENDS sheetloom_xpm_to_png "${PROJECT_SOURCE_DIR}/resources/sheetloom.xpm"
  COMMENT "Making the program icon's PNG files")
add_custom_target(sheetloom_icon ALL DEPENDS ${SHEETLOOM_ICON_PNGS})

# The manual page, compressed as Debian wants it (-n: no name or time stamp in it).
configure_file(resources/sheetloom.1.in "${SHEETLOOM_GENERATED_DIR}/sheetloom.1" @ONLY)
set(SHEETLOOM_MAN_PAGE "${SHEETLOOM_GENERATED_DIR}/sheetloom.1.gz")
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT "${SHEETLOOM_MAN_PAGE}"
  COMMAND "${GZIP_PROGRAM}" -9nc "${SHEETLOOM_GENERATED_DIR}/sheetloom.1" > "${SHEETLOOM_MAN_PAGE}"
  DEPENDS "${SHEETLOOM_GENERATED_DIR}/sheetloom.1"
  COMMENT "Compressing the manual page")
add_custom_target(sheetloom_man_page ALL DEPENDS "${SHEETLOOM_MAN_PAGE}")

# Debian's documentation files: a machine-readable copyright file with the licence's text, and
# the changelog, compressed without a name or time stamp.
set(SHEETLOOM_MAINTAINER "The Sheetloom developers <developers@sheetloom.example>")
set(SHEETLOOM_COPYRIGHT_YEARS "2003-2026")
file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" _license_lines ENCODING UTF-8)
list(POP_FRONT _license_lines)  # the licence's name, already in the License field
set(SHEETLOOM_LICENSE_PARAGRAPH "")
foreach(line IN LISTS _license_lines)
  if(line STREQUAL "")
    string(APPEND SHEETLOOM_LICENSE_PARAGRAPH " .\n")
  else()
    string(APPEND SHEETLOOM_LICENSE_PARAGRAPH " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" SHEETLOOM_LICENSE_PARAGRAPH "${SHEETLOOM_LICENSE_PARAGRAPH}")
string(REGEX REPLACE "\n$" "" SHEETLOOM_LICENSE_PARAGRAPH "${SHEETLOOM_LICENSE_PARAGRAPH}")
configure_file(resources/copyright.in "${SHEETLOOM_GENERATED_DIR}/copyright" @ONLY)
# The release date in the changelog's RFC 5322 form.
execute_process(COMMAND date -u -R -d "${SHEETLOOM_RELEASE_DATE} 12:00:00"
  OUTPUT_VARIABLE SHEETLOOM_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(resources/changelog.in "${SHEETLOOM_GENERATED_DIR}/changelog" @ONLY)
set(SHEETLOOM_CHANGELOG "${SHEETLOOM_GENERATED_DIR}/changelog.gz")
add_custom_command(OUTPUT "${SHEETLOOM_CHANGELOG}"
  COMMAND "${GZIP_PROGRAM}" -9nc "${SHEETLOOM_GENERATED_DIR}/changelog" > "${SHEETLOOM_CHANGELOG}"
  DEPENDS "${SHEETLOOM_GENERATED_DIR}/changelog"
  COMMENT "Compressing the changelog")
add_custom_target(sheetloom_changelog ALL DEPENDS "${SHEETLOOM_CHANGELOG}")

# The help page in the build tree, where the program finds it when it runs uninstalled.
add_custom_command(OUTPUT "${SHEETLOOM_BUILD_HELP_PAGE}"
  COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/resources/help.htm"
    "${SHEETLOOM_BUILD_HELP_PAGE}"
  DEPENDS "${PROJECT_SOURCE_DIR}/resources/help.htm"
  COMMENT "Copying the help page into the build tree")
add_custom_target(sheetloom_help_page ALL DEPENDS "${SHEETLOOM_BUILD_HELP_PAGE}")
add_dependencies(sheetloom sheetloom_help_page)

# The program links only system libraries: no search path of its own.
set_target_properties(sheetloom PROPERTIES INSTALL_RPATH "")
install(TARGETS sheetloom RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${SHEETLOOM_GENERATED_DIR}/${SHEETLOOM_APP_ID}.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${SHEETLOOM_GENERATED_DIR}/${SHEETLOOM_APP_ID}.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(DIRECTORY "${SHEETLOOM_ICON_DIR}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
install(FILES resources/sheetloom.svg
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
  RENAME "${SHEETLOOM_ICON_NAME}.svg")
install(FILES resources/help.htm DESTINATION "${SHEETLOOM_HELP_PAGE_DIR}")
install(FILES "${SHEETLOOM_MAN_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES LICENSE "${SHEETLOOM_GENERATED_DIR}/copyright" "${SHEETLOOM_CHANGELOG}"
  DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# Debian package (cpack -G DEB). The package installs under the same prefix that the help
# addresses were built for.
set(CPACK_PACKAGE_NAME sheetloom)
set(CPACK_PACKAGE_VERSION "${SHEETLOOM_FILE_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Sheetloom developers")
set(CPACK_PACKAGE_CONTACT "${SHEETLOOM_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simple HTML page maker for beginners")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sheetloom turns typed text into an HTML 4.01 page in Shift_JIS and opens it
in the web browser. The page's style sheet repeats the editor's font,
colours and column width. Japanese user interface.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${HomePageAddress}")
# The libraries (Qt) come from the program's own links; named besides: Qt's platform
# plugins, without which no window opens; a Japanese font, without which every caption is
# boxes (any font that offers the Japanese gothic faces will do); and what opens the page, the
# program's main act: xdg-open (without it Qt finds no launcher at all), which outside a
# desktop environment asks file for the page's type before it picks the browser.
# The editor's text is read from Qt's own storage, whose layout may change with any version:
# the package needs the Qt it was built with. Debian's Qt Core package provides a name for its
# exact version (Debian 12: qt6-base-abi, Debian 13: qt6-base-private-abi); the package depends
# on what the Qt Core of this build provides. Without one (a Qt that dpkg did not install) the
# program still builds, but cpack refuses to make a package (cmake/PackageChecks.cmake).
set(SHEETLOOM_QT_ABI "")
set(SHEETLOOM_QT_ABI_PROBLEM "")
get_target_property(_qt_core Qt6::Core LOCATION)
file(REAL_PATH "${_qt_core}" _qt_core)
execute_process(COMMAND dpkg-query -S "${_qt_core}" OUTPUT_VARIABLE _qt_core_package
  RESULT_VARIABLE _status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _status EQUAL 0)
  set(SHEETLOOM_QT_ABI_PROBLEM "dpkg knows no package that holds ${_qt_core}")
else()
  string(REGEX REPLACE ":[^:]*$" "" _qt_core_package "${_qt_core_package}")  # "PACKAGE:ARCH"
  execute_process(COMMAND dpkg-query -W -f=\${Provides} "${_qt_core_package}"
    OUTPUT_VARIABLE _provides RESULT_VARIABLE _status ERROR_QUIET)
  string(REGEX MATCHALL "[a-z0-9.+-]+-abi \\(= [^)]+\\)" _abis "${_provides}")
  foreach(_abi IN LISTS _abis)
    if(_abi MATCHES "\\(= ${Qt6Core_VERSION}\\)$")
      set(SHEETLOOM_QT_ABI "${_abi}")
    endif()
  endforeach()
  if(NOT SHEETLOOM_QT_ABI)
    set(SHEETLOOM_QT_ABI_PROBLEM
      "${_qt_core_package} provides no name for Qt ${Qt6Core_VERSION} (it provides: ${_provides})")
  endif()
endif()
if(SHEETLOOM_QT_ABI)
  message(STATUS "The package needs this very Qt: ${SHEETLOOM_QT_ABI}")
else()
  message(STATUS "No Debian package can be made: ${SHEETLOOM_QT_ABI_PROBLEM}")
endif()
set(CPACK_SHEETLOOM_QT_ABI_PROBLEM "${SHEETLOOM_QT_ABI_PROBLEM}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/PackageChecks.cmake")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "${SHEETLOOM_QT_ABI}, qt6-qpa-plugins, fonts-ipafont-gothic | fonts-japanese-gothic | fonts-noto-cjk, xdg-utils, file")
# Native Wayland without XWayland needs Qt's Wayland plugin; fcitx5 needs its Qt 6 bridge
# (ibus's ships with Qt itself); Qt's own dialog texts in Japanese.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fcitx5-frontend-qt6, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
