# What the about section shows, fixed at build time: the name, version and build number of the
# app (a generated header for the core library) and the licence texts of the libraries the app is
# built with, taken from their Debian copyright files (a resource of the screens library).

set(ZELVO_APP_DISPLAY_NAME "Zelvo Notes")
set(ZELVO_PACKAGE_ID "com.zelvonotes.notes")
if(NOT DEFINED ZELVO_BUILD_NUMBER)
  set(_count "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD
                    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                    OUTPUT_VARIABLE _count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _git_result)
    if(NOT _git_result EQUAL 0)
      set(_count "")
    endif()
  endif()
  if(_count STREQUAL "")
    set(_count "0")
  endif()
  # Counted anew at every configure; -DZELVO_BUILD_NUMBER=... sets it instead.
  set(ZELVO_BUILD_NUMBER "${_count}")
endif()

configure_file("${CMAKE_CURRENT_SOURCE_DIR}/cmake/BuildInfo.h.in"
               "${CMAKE_CURRENT_BINARY_DIR}/generated/core/BuildInfo.h" @ONLY)
target_include_directories(zelvo_core PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated")

# One entry per library: the name shown, then the Debian package whose copyright file holds its
# licence (a glob, for packages whose name carries the library's version).
set(ZELVO_LICENCES
  "Qt 6 (Core, Gui, Widgets, Network, Concurrent, D-Bus)|libqt6core6"
  "Qt 6 QML|libqt6qml6"
  "Qt 6 Image Formats|qt6-image-formats-plugins"
  "QtKeychain|libqt6keychain1"
  "SQLite|libsqlite3-0"
  "SQLiteC++|libsqlitecpp-dev"
  "JSON for Modern C++|nlohmann-json3-dev"
  "cmark-gfm|libcmark-gfm0*"
  "cmark-gfm extensions|libcmark-gfm-extensions0*"
  "highlight.js|libjs-highlight.js"
  "ICU|libicu[0-9]*"
  "dtl|libdtl-dev"
)

set(_qrc "<RCC>\n  <qresource prefix=\"/zelvo/licences\">\n")
set(_index "")
foreach(_entry IN LISTS ZELVO_LICENCES)
  string(REPLACE "|" ";" _parts "${_entry}")
  list(GET _parts 0 _name)
  list(GET _parts 1 _package)
  file(GLOB _found LIST_DIRECTORIES false "/usr/share/doc/${_package}/copyright")
  list(SORT _found)
  list(LENGTH _found _count)
  if(_count EQUAL 0)
    message(FATAL_ERROR "No copyright file for ${_name} (/usr/share/doc/${_package}/copyright); install the package")
  endif()
  list(GET _found 0 _file)
  get_filename_component(_dir "${_file}" DIRECTORY)
  get_filename_component(_alias "${_dir}" NAME)
  string(APPEND _qrc "    <file alias=\"${_alias}\">${_file}</file>\n")
  string(APPEND _index "${_name}\t${_alias}\n")
endforeach()
string(APPEND _qrc "    <file alias=\"index.tsv\">${CMAKE_CURRENT_BINARY_DIR}/generated/licences/index.tsv</file>\n")
string(APPEND _qrc "  </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/generated/licences/index.tsv" CONTENT "${_index}")
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/generated/licences.qrc" CONTENT "${_qrc}")
target_sources(zelvo_screens PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated/licences.qrc")
