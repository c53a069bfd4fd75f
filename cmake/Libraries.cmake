# Library targets, leaves first. Logic targets link Qt Core (Network for sync, Gui for the preview
# models), never Widgets.
zelvo_library(zelvo_links     text/links     Qt6::Core)
zelvo_library(zelvo_keywords  text/keywords  Qt6::Core)
zelvo_library(zelvo_store     store          zelvo_links Qt6::Core Qt6::Concurrent SQLiteCpp SQLite::SQLite3)
zelvo_library(zelvo_core      core           zelvo_store Qt6::Core Qt6::Concurrent nlohmann_json::nlohmann_json)
# The desktop ports use the toolkit's dialogs (the folder picker), so they link Widgets.
zelvo_library(zelvo_platform  core/platform  zelvo_core Qt6::Core Qt6::Gui Qt6::Widgets qt6keychain)
zelvo_library(zelvo_core_ui   core/ui        zelvo_core zelvo_platform Qt6::Widgets)
zelvo_library(zelvo_preview   editor/preview zelvo_core Qt6::Core Qt6::Gui Qt6::Qml Qt6::Concurrent PkgConfig::CMARK_GFM cmark-gfm-extensions)
# highlight.js for code blocks: the system's copy, embedded as a resource at build time.
find_file(ZELVO_HIGHLIGHT_JS highlight.min.js
          PATHS /usr/share/javascript/highlight.js NO_DEFAULT_PATH REQUIRED)
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/generated/preview_highlight.qrc" CONTENT
     "<RCC>\n  <qresource prefix=\"/zelvo/preview\">\n    <file alias=\"highlight.min.js\">${ZELVO_HIGHLIGHT_JS}</file>\n  </qresource>\n</RCC>\n")
target_sources(zelvo_preview PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated/preview_highlight.qrc")
# The editor logic renders its preview through the preview library (Qt Gui, no Widgets).
zelvo_library(zelvo_editor    editor         zelvo_core zelvo_preview zelvo_keywords Qt6::Core)
zelvo_library(zelvo_sync      sync           zelvo_core Qt6::Core Qt6::Network Qt6::Concurrent OpenSSL::Crypto)
zelvo_library(zelvo_exchange  exchange       zelvo_core Qt6::Core)
zelvo_library(zelvo_screens   screens        zelvo_core zelvo_editor zelvo_sync zelvo_exchange zelvo_keywords Qt6::Core)
zelvo_library(zelvo_editor_ui editor/ui      zelvo_editor zelvo_preview zelvo_core_ui Qt6::Widgets)
zelvo_library(zelvo_screens_ui screens/ui    zelvo_screens zelvo_editor_ui zelvo_core_ui Qt6::Widgets)

add_library(zelvo_app_deps INTERFACE)
target_link_libraries(zelvo_app_deps INTERFACE zelvo_screens_ui zelvo_platform)
include(cmake/AboutInfo.cmake)
