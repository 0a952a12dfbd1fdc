# Windows programs that run under Wine beside the cataloguing client (the
# helper that reaches its controls, the tests' stand-in client), built with
# MinGW-w64 outside the project's own compiler settings.
find_program(HALVIK_MINGW_CXX x86_64-w64-mingw32-g++)
if(NOT HALVIK_MINGW_CXX)
  message(STATUS "x86_64-w64-mingw32-g++ not found: the Windows helper programs are not built "
                 "(scripts/setup-deps installs g++-mingw-w64-x86-64)")
endif()

# halvik_add_windows_program(<target> OUTPUT <file> SOURCE <file> [LIBS <win32 libs...>])
# Builds <file> (a console program, statically linked) when MinGW-w64 is there;
# otherwise defines nothing.
function(halvik_add_windows_program target)
  cmake_parse_arguments(ARG "" "OUTPUT;SOURCE" "LIBS" ${ARGN})
  if(NOT HALVIK_MINGW_CXX)
    return()
  endif()
  set(libs)
  foreach(lib ${ARG_LIBS})
    list(APPEND libs -l${lib})
  endforeach()
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${HALVIK_MINGW_CXX} -std=c++17 -O2 -Wall -Wextra -static -s
      -I${CMAKE_SOURCE_DIR}/src -o ${ARG_OUTPUT} ${ARG_SOURCE} ${libs}
    DEPENDS ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/src/handover/wine/Utf8.h
    COMMENT "Building the Windows program ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
endfunction()
