# The configure-time form of platform::isPlainHttpOffLoopback: plain http to a
# host other than a loopback one. tests/unit/plain_http_addresses.txt holds the
# table of addresses that both must answer alike.
function(tessmoor_is_plain_http_off_loopback address out)
  string(TOLOWER "${address}" lower)
  if(lower MATCHES "^http://" AND NOT lower MATCHES "^http://(127\\.[0-9.]+|localhost|\\[::1\\])(:[0-9]*)?([/?#]|$)")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
