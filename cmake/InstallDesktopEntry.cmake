# Runs at install time: writes the application's desktop entry with the installed application's
# full path, so that menus start it whether or not its folder is on the search path.
# Expects QS_DESKTOP_TEMPLATE, QS_DESKTOP_STAGING (a folder in the build tree), and QS_APPLICATION
# and QS_DESKTOP_DIR (the application and the entry's folder, relative to the prefix).

set(qs_exec "${CMAKE_INSTALL_PREFIX}/${QS_APPLICATION}")
# Exec quotes a path with spaces; the characters that would need escapes inside quotes are refused.
if(qs_exec MATCHES "[\"`$\\\\]")
  message(FATAL_ERROR "The install prefix holds a quote, backquote, dollar or backslash: ${qs_exec}")
endif()
if(qs_exec MATCHES "[ \t]")
  set(qs_exec "\"${qs_exec}\"")
endif()

cmake_path(GET QS_DESKTOP_TEMPLATE STEM LAST_ONLY qs_entry_name)
file(READ "${QS_DESKTOP_TEMPLATE}" qs_entry)
string(REPLACE "@EXEC@" "${qs_exec}" qs_entry "${qs_entry}")
file(MAKE_DIRECTORY "${QS_DESKTOP_STAGING}")
file(WRITE "${QS_DESKTOP_STAGING}/${qs_entry_name}" "${qs_entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${QS_DESKTOP_DIR}" TYPE FILE
  FILES "${QS_DESKTOP_STAGING}/${qs_entry_name}")
