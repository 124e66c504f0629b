# Sample conversion must be built with strict IEEE-754 arithmetic: no
# fast-math family option and no floating-point contraction. Configuring
# fails when the flags in force would allow either; the sources check the
# compiler's predefined macros as well.
function(mixora_require_strict_float target)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _config)
  set(_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${_config}}")
  foreach(_bad -ffast-math -Ofast -fno-signed-zeros -fassociative-math -freciprocal-math
               -funsafe-math-optimizations -ffinite-math-only -ffp-contract=fast -ffp-contract=on)
    string(FIND "${_flags}" "${_bad}" _at)
    if(NOT _at EQUAL -1)
      message(FATAL_ERROR "${target} needs strict floating point; remove ${_bad} from the C++ flags")
    endif()
  endforeach()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  # The target's own options come after the global flags, so they win.
  # Public: code that inlines the traits headers computes the same way.
  target_compile_options(${target} PUBLIC -ffp-contract=off -fno-fast-math)
  target_compile_definitions(${target} PUBLIC MIXORA_FP_CONTRACT_OFF=1)
  get_target_property(_options ${target} COMPILE_OPTIONS)
  if(NOT "-ffp-contract=off" IN_LIST _options)
    message(FATAL_ERROR "${target} must compile with -ffp-contract=off")
  endif()
endfunction()
