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

# The risk, as a sentence: worded once, in release-check's vocabulary, which
# warns of each plain-http download address on a page (its literal's pieces,
# joined, with a capital first letter).
function(tessmoor_plain_http_risk out)
  file(READ ${PROJECT_SOURCE_DIR}/tools/vocabulary.cpp vocabulary)
  string(REGEX MATCH "Phrase::PlainHttpRisk,[ \n]*(\"[^\"]*\"[ \n]*)+" risk "${vocabulary}")
  string(REGEX REPLACE "^Phrase::PlainHttpRisk,[ \n]*\"|\"[ \n]*$" "" risk "${risk}")
  string(REGEX REPLACE "\"[ \n]*\"" "" risk "${risk}")
  if(risk STREQUAL "")
    message(FATAL_ERROR "tools/vocabulary.cpp: no words for Phrase::PlainHttpRisk found")
  endif()
  string(SUBSTRING "${risk}" 0 1 first)
  string(TOUPPER "${first}" first)
  string(SUBSTRING "${risk}" 1 -1 rest)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()
