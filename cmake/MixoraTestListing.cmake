# The listing side of mixora_discover_tests (MixoraTestDiscovery.cmake):
# included when CTest starts, it lists a GoogleTest program's tests and
# writes the add_test() calls of its suites.
include_guard(GLOBAL)

# _mixora_bracket(<out-var> <text>): the text as a CMake bracket argument.
function(_mixora_bracket out_var text)
  set(${out_var} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

# _mixora_write_suite_tests(...): lists the program's tests and writes the
# add_test() calls of its suites (or cases) into OUTPUT.
function(_mixora_write_suite_tests)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "EXECUTABLE;EMULATOR;OUTPUT;WORKING_DIRECTORY;PER_CASE;ISOLATED;SKIP_CODE;PROPERTIES" "")
  set(_command ${ARG_EMULATOR} ${ARG_EXECUTABLE})
  execute_process(COMMAND ${_command} --gtest_list_tests
                  WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
                  TIMEOUT 60
                  OUTPUT_VARIABLE _listing
                  ERROR_VARIABLE _errors
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${_result}):\n${_listing}\n${_errors}")
  endif()
  # A line is a suite ("Suite." or "Prefix/Suite.  # TypeParam = ...") or one
  # of its cases ("  Case", "  Case/0  # GetParam() = ..."). The comments
  # are dropped first: they may hold characters that CMake's lists take apart.
  string(REGEX REPLACE "  #[^\n]*" "" _listing "${_listing}")
  string(REGEX REPLACE "[][;\\\\]" "" _listing "${_listing}")
  string(REPLACE "\n" ";" _lines "${_listing}")

  set(_isolated ${ARG_ISOLATED})
  set(_quoted_command "")
  foreach(_part ${_command})
    _mixora_bracket(_q "${_part}")
    string(APPEND _quoted_command " ${_q}")
  endforeach()
  set(_quoted_properties "")
  foreach(_part WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}" SKIP_RETURN_CODE ${ARG_SKIP_CODE} ${ARG_PROPERTIES})
    _mixora_bracket(_q "${_part}")
    string(APPEND _quoted_properties " ${_q}")
  endforeach()

  set(_content "# Made from the listing of ${ARG_EXECUTABLE}.\n")
  set(_suite "")
  set(_suite_registered OFF)
  foreach(_line ${_lines})
    if(_line MATCHES "^([^ ].*)\\.$")
      set(_suite ${CMAKE_MATCH_1})
      set(_suite_registered OFF)
      continue()
    endif()
    if(NOT _line MATCHES "^  ([^ ]+)$" OR _suite STREQUAL "")
      continue()
    endif()
    set(_case ${CMAKE_MATCH_1})
    # Parameterized and typed suites run elsewhere; disabled tests not at all.
    if(_suite MATCHES "/" OR _suite MATCHES "^DISABLED_" OR _case MATCHES "^DISABLED_")
      continue()
    endif()
    list(FIND _isolated ${_suite} _at)
    if(ARG_PER_CASE OR NOT _at EQUAL -1)
      set(_name "${_suite}.${_case}")
    elseif(_suite_registered)
      continue()
    else()
      set(_name "${_suite}")
      set(_case "*")
      set(_suite_registered ON)
    endif()
    _mixora_bracket(_qname "${_name}")
    _mixora_bracket(_qfilter "--gtest_filter=${_suite}.${_case}")
    string(APPEND _content "add_test(${_qname}${_quoted_command} ${_qfilter})\n")
    string(APPEND _content "set_tests_properties(${_qname} PROPERTIES${_quoted_properties})\n")
  endforeach()
  file(WRITE "${ARG_OUTPUT}" "${_content}")
endfunction()
