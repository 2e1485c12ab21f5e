# Build settings, each in one place: the version record and the three web addresses.
# Every copy of them (the about box, the start-up, the desktop files, the Windows resource)
# is generated from these values.
include(GNUInstallDirs)

# The version record. The file version is the project's VERSION.
set(SHEETLOOM_FILE_VERSION "${PROJECT_VERSION}")
set(SHEETLOOM_PRODUCT_VERSION "1.0.1")
set(SHEETLOOM_FILE_DESCRIPTION "html ファイルの簡単作成ソフト")
set(SHEETLOOM_COMMENTS "テキストを入力するだけで、簡単に Html ファイルができます。")
set(SHEETLOOM_PRODUCT_NAME "Sheetloom")
set(SHEETLOOM_TRADEMARK "Sheetloom")
set(SHEETLOOM_COMPANY "Sheetloom の開発者")
set(SHEETLOOM_COPYRIGHT "Sheetloom の開発者")
set(SHEETLOOM_RELEASE_DATE "2026-12-16")
# Desktop identity: the .desktop file, the AppStream component and the icon share it.
set(SHEETLOOM_APP_ID "example.sheetloom.Sheetloom")
set(SHEETLOOM_ICON_NAME "sheetloom")

# Where the help page is installed; the help addresses point at it unless set otherwise.
set(SHEETLOOM_HELP_PAGE_DIR "${CMAKE_INSTALL_DATADIR}/sheetloom")

# A file URL for an absolute path, with the characters that would end or break it escaped.
function(sheetloom_file_url path out)
  string(REPLACE "%" "%25" url "${path}")
  string(REPLACE " " "%20" url "${url}")
  string(REPLACE "#" "%23" url "${url}")
  string(REPLACE "?" "%3F" url "${url}")
  if(NOT url MATCHES "^/")
    set(url "/${url}")
  endif()
  set(${out} "file://${url}" PARENT_SCOPE)
endfunction()

sheetloom_file_url("${CMAKE_INSTALL_PREFIX}/${SHEETLOOM_HELP_PAGE_DIR}/help.htm"
  SHEETLOOM_INSTALLED_HELP_PAGE)

set(SHEETLOOM_HELP_PAGE_ADDRESS "" CACHE STRING
  "Address of the help page (empty: the installed help.htm)")
set(SHEETLOOM_ONLINE_HELP_ADDRESS "" CACHE STRING
  "Address opened by the online-help label (empty: the installed help.htm)")
set(SHEETLOOM_HOME_PAGE_ADDRESS "https://sheetloom.example/" CACHE STRING
  "Address of the home page, shown and opened by the about box")

set(HelpPageAddress "${SHEETLOOM_HELP_PAGE_ADDRESS}")
if(HelpPageAddress STREQUAL "")
  set(HelpPageAddress "${SHEETLOOM_INSTALLED_HELP_PAGE}")
endif()
set(OnlineHelpAddress "${SHEETLOOM_ONLINE_HELP_ADDRESS}")
if(OnlineHelpAddress STREQUAL "")
  set(OnlineHelpAddress "${SHEETLOOM_INSTALLED_HELP_PAGE}")
endif()
set(HomePageAddress "${SHEETLOOM_HOME_PAGE_ADDRESS}")

# Left at their defaults, the help addresses are found at run time beside the program: the
# installed page relative to the program's folder (so a moved prefix still works), or the copy
# that the build puts in the build tree (so the program works from there, uninstalled).
# The installed page's address is the last resort.
file(RELATIVE_PATH HelpPageFromProgram "${CMAKE_INSTALL_FULL_BINDIR}"
  "${CMAKE_INSTALL_FULL_DATADIR}/sheetloom/help.htm")
set(SHEETLOOM_BUILD_HELP_PAGE "${PROJECT_BINARY_DIR}/share/sheetloom/help.htm")
file(RELATIVE_PATH HelpPageFromBuiltProgram "${PROJECT_BINARY_DIR}/app" "${SHEETLOOM_BUILD_HELP_PAGE}")
foreach(name HELP_PAGE_ADDRESS ONLINE_HELP_ADDRESS)
  if(SHEETLOOM_${name} STREQUAL "")
    set(SHEETLOOM_${name}_IS_SET false)
  else()
    set(SHEETLOOM_${name}_IS_SET true)
  endif()
endforeach()

# The values as C++ string literals: a quote or backslash in a setting must not end the literal.
function(sheetloom_c_string value out)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
foreach(name FILE_VERSION PRODUCT_VERSION FILE_DESCRIPTION COMMENTS PRODUCT_NAME TRADEMARK COMPANY
    COPYRIGHT APP_ID)
  sheetloom_c_string("${SHEETLOOM_${name}}" SHEETLOOM_${name}_LITERAL)
endforeach()
foreach(name HelpPageAddress OnlineHelpAddress HomePageAddress HelpPageFromProgram
    HelpPageFromBuiltProgram)
  sheetloom_c_string("${${name}}" ${name}_LITERAL)
endforeach()

set(SHEETLOOM_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file(resources/Version.h.in "${SHEETLOOM_GENERATED_DIR}/Version.h" @ONLY)
configure_file(resources/Addresses.h.in "${SHEETLOOM_GENERATED_DIR}/Addresses.h" @ONLY)

# The Windows version resource; generated everywhere so that its values can be checked,
# compiled into the program only on Windows.
string(REPLACE "." "," SHEETLOOM_FILE_VERSION_COMMAS "${SHEETLOOM_FILE_VERSION}")
string(REGEX MATCHALL "[0-9]+" _product_parts "${SHEETLOOM_PRODUCT_VERSION}")
list(LENGTH _product_parts _product_count)
while(_product_count LESS 4)
  list(APPEND _product_parts 0)
  math(EXPR _product_count "${_product_count} + 1")
endwhile()
list(JOIN _product_parts "," SHEETLOOM_PRODUCT_VERSION_COMMAS)
configure_file(resources/sheetloom.rc.in "${SHEETLOOM_GENERATED_DIR}/sheetloom.rc" @ONLY)

add_library(sheetloom_settings INTERFACE)
target_include_directories(sheetloom_settings INTERFACE "${SHEETLOOM_GENERATED_DIR}")
