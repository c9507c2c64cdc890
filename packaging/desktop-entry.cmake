# Install step: writes the desktop entry for the prefix being installed into (known only now, since
# `cmake --install --prefix` may differ from the configured one). Expects VELTO_APP_ID,
# VELTO_DESKTOP_IN and VELTO_DESKTOP_OUT.
set(_exec "${CMAKE_INSTALL_PREFIX}/bin/velto")
# A path with reserved characters is quoted, as the desktop entry format asks.
if(_exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" _exec "${_exec}")
  set(_exec "\"${_exec}\"")
endif()
string(REPLACE "%" "%%" _exec "${_exec}")
# Then the escapes of a string value.
string(REPLACE "\\" "\\\\" _exec "${_exec}")
string(REPLACE "\n" "\\n" _exec "${_exec}")
string(REPLACE "\t" "\\t" _exec "${_exec}")
set(VELTO_EXEC "${_exec}")
configure_file("${VELTO_DESKTOP_IN}" "${VELTO_DESKTOP_OUT}" @ONLY)
