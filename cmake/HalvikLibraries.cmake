# halvik_library_headers(<target> <folder>)
# A library shows its own folder's headers, and no others, to what links it:
# its include root holds one link, named after the folder, to src/<folder>.
# A file of src/<a> can thus include "<b>/x.h" only when <a>'s library links
# <b>'s, so the layers (the record model below the engine, the dialogs below
# the main window) are kept by the build itself.
function(halvik_library_headers target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# halvik_add_window_library(<folder> [EXCLUDE <files...>] LIBS <libs...>)
# A static library of windows: the .cpp files of src/<folder> (but those
# excluded), each with its Qt Designer layout resources/ui/<name>.ui when
# there is one. The layout classes (ui_<name>.h), which the windows' headers
# include, are generated into the library's own include folder.
function(halvik_add_window_library folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/src/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${dir}/${excluded})
  endforeach()
  set(layouts)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    if(EXISTS ${CMAKE_SOURCE_DIR}/resources/ui/${name}.ui)
      list(APPEND layouts ${CMAKE_SOURCE_DIR}/resources/ui/${name}.ui)
    endif()
  endforeach()
  add_library(${folder} STATIC ${sources} ${layouts})
  set_target_properties(${folder} PROPERTIES
    AUTOMOC ON AUTOUIC ON AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources/ui)
  halvik_library_headers(${folder} ${folder})
  target_include_directories(${folder} PUBLIC
    ${CMAKE_CURRENT_BINARY_DIR}/${folder}_autogen/include)
  target_link_libraries(${folder} PUBLIC ${ARG_LIBS} Qt6::Widgets)
endfunction()

# halvik_unity_build(<target> [ALONE <files...>])
# The library compiles its sources in batches of a few files each: every
# source includes much of Qt, which a batch parses once (the libraries are
# built again under each sanitizer, so this is most of a cold build's time).
# In a batch a file-scope `using namespace` reaches the files after it, so the
# files that open one namespace batch only with each other, where the
# directive is theirs anyway. The files named under ALONE, whose file-local
# names are also another file's, compile alone.
function(halvik_unity_build target)
  cmake_parse_arguments(ARG "" "" "ALONE" ${ARGN})
  set(batch_size 8)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    get_filename_component(name ${source} NAME)
    if(NOT source MATCHES "\\.cpp$" OR NOT EXISTS ${source} OR name IN_LIST ARG_ALONE)
      continue()
    endif()
    file(STRINGS ${source} directives REGEX "^using namespace ")
    list(FILTER directives EXCLUDE REGEX "^using namespace (std|Qt)(::|;)")
    # The batches of the other files are numbered alone, as CMake numbers
    # its own batches (unity_<n>_cxx.cxx).
    set(kind)
    if(directives)
      list(TRANSFORM directives REPLACE "^using namespace ([A-Za-z0-9_:]+).*" "\\1")
      string(MAKE_C_IDENTIFIER "${directives}_" kind)
    endif()
    if(NOT DEFINED count_${kind})
      set(count_${kind} 0)
    endif()
    math(EXPR batch "${count_${kind}} / ${batch_size}")
    math(EXPR count_${kind} "${count_${kind}} + 1")
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target}
      PROPERTY UNITY_GROUP ${kind}${batch})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A batch includes its sources, so GCC takes a source's file-local types for
  # a header's and warns of every class of the source that holds one.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
