# Whether the editor reads Qt's private code (ui/editor/QtInternals), decided once for the whole
# build. Qt promises nothing about its private structures: they are used only on the Qt versions
# they were checked with, and a build against any other takes the public ways.
#   AUTO: the private code where the Qt version is a checked one and its private headers are
#         installed (Debian: qt6-base-private-dev); else the public ways.
#   ON:   the private code, checked or not (to check a new version); stops without the headers.
#   OFF:  the public ways.
set(SHEETLOOM_QT_PRIVATE AUTO CACHE STRING "Use Qt's private code: AUTO, ON or OFF")
set_property(CACHE SHEETLOOM_QT_PRIVATE PROPERTY STRINGS AUTO ON OFF)
# Keep in step with the versions ui/editor/QtInternals.h names.
set(SHEETLOOM_QT_CHECKED_VERSIONS 6.4.2 6.8.2)

# Gives `target` the private code (as a private link and a public definition that its headers
# read), or not, and says which in one line.
function(sheetloom_qt_private target)
  string(TOUPPER "${SHEETLOOM_QT_PRIVATE}" mode)
  if(NOT mode MATCHES "^(AUTO|ON|OFF)$")
    message(FATAL_ERROR "SHEETLOOM_QT_PRIVATE is AUTO, ON or OFF, not ${SHEETLOOM_QT_PRIVATE}")
  endif()
  set(headers FALSE)
  if(TARGET Qt6::GuiPrivate)
    get_target_property(private_dirs Qt6::GuiPrivate INTERFACE_INCLUDE_DIRECTORIES)
    # Qt 6.8 wraps each folder in a generator expression, which a search cannot read: the
    # folders are the absolute paths in it.
    string(REGEX MATCHALL "/[^;<>$]+" private_dirs "${private_dirs}")
    find_file(SHEETLOOM_QTEXTENGINE_P QtGui/private/qtextengine_p.h PATHS ${private_dirs}
      NO_DEFAULT_PATH)
    if(SHEETLOOM_QTEXTENGINE_P)
      set(headers TRUE)
    endif()
  endif()
  set(checked FALSE)
  if(Qt6_VERSION IN_LIST SHEETLOOM_QT_CHECKED_VERSIONS)
    set(checked TRUE)
  endif()
  set(use FALSE)
  if(mode STREQUAL "ON")
    if(NOT headers)
      message(FATAL_ERROR "Qt's private headers are missing (Debian: qt6-base-private-dev)")
    endif()
    set(use TRUE)
    if(checked)
      set(why "Qt ${Qt6_VERSION} is a checked version")
    else()
      set(why "asked for, though Qt ${Qt6_VERSION} is not a checked version")
    endif()
  elseif(mode STREQUAL "OFF")
    set(why "SHEETLOOM_QT_PRIVATE=OFF")
  elseif(NOT checked)
    set(why "Qt ${Qt6_VERSION} is not a checked version (${SHEETLOOM_QT_CHECKED_VERSIONS})")
  elseif(NOT headers)
    set(why "Qt's private headers are missing (Debian: qt6-base-private-dev)")
  else()
    set(use TRUE)
    set(why "Qt ${Qt6_VERSION} is a checked version")
  endif()
  if(use)
    message(STATUS "Qt's private code: used (${why})")
    target_compile_definitions(${target} PUBLIC SHEETLOOM_QT_PRIVATE_USED)
    target_link_libraries(${target} PRIVATE Qt6::GuiPrivate)
  else()
    message(STATUS "Qt's private code: not used, the public ways instead (${why})")
  endif()
  set(SHEETLOOM_QT_PRIVATE_USED ${use} PARENT_SCOPE)
endfunction()
