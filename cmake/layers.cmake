# Every include is written by path from the repository root ("toolkit/link/link_message.h").
# So that the compiler itself refuses an include that runs up the layers, the code of each layer
# is compiled against an include root of its own: a small tree of symbolic links in the build
# folder that holds only the folders the layer may include. A library gets the root of the folder
# it is declared in, so a new library is held to its layer without a line of its own; the tests
# and benchmarks see the whole repository. scripts/check-layers.sh checks the same rules, and
# also the forms of include that no include path governs (a path relative to the including file).
#
#   base                  base
#   platform              base platform
#   toolkit               base platform toolkit
#   <program> core        base, platform without ui (no widget in a core), toolkit, <program>/core
#   <program> forms       base platform toolkit <program>/core <program>/forms
#   <program> main.cpp    base platform toolkit <program>
#
# Qt is held out of the cores by the targets they link: no core links a library that hands Qt's
# include folders on.

set(QUARVEL_LAYER_ROOTS ${PROJECT_BINARY_DIR}/layers)

# quarvel_layer_root(NAME ENTRY...): the root NAME, with each ENTRY (a path from the repository
# root) linked to the same path inside it. Made anew on every configure.
function(quarvel_layer_root name)
  set(root ${QUARVEL_LAYER_ROOTS}/${name})
  file(REMOVE_RECURSE ${root}) # removes the links, never what they point at
  file(MAKE_DIRECTORY ${root})
  foreach(entry IN LISTS ARGN)
    get_filename_component(parent ${root}/${entry} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${entry} ${root}/${entry} SYMBOLIC)
  endforeach()
endfunction()

# quarvel_layer_of(PATH OUT): the layer a path from the repository root belongs to, or "" when it
# lies outside the layers.
function(quarvel_layer_of path out)
  if(path MATCHES "^(base|platform|toolkit)(/|$)")
    set(layer ${CMAKE_MATCH_1})
  elseif(path MATCHES "^(server|client)/(core|forms)(/|$)")
    set(layer ${CMAKE_MATCH_1}_${CMAKE_MATCH_2})
  elseif(path MATCHES "^(server|client)(/|$)")
    set(layer ${CMAKE_MATCH_1})
  else()
    set(layer "")
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

function(quarvel_make_layer_roots)
  # Everything in platform/ but the widget layer, for the cores.
  file(GLOB platform_entries RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/*)
  list(REMOVE_ITEM platform_entries platform/ui platform/CMakeLists.txt)
  quarvel_layer_root(base base)
  quarvel_layer_root(platform base platform)
  quarvel_layer_root(toolkit base platform toolkit)
  foreach(program server client)
    quarvel_layer_root(${program}_core base ${platform_entries} toolkit ${program}/core)
    quarvel_layer_root(${program}_forms base platform toolkit ${program}/core ${program}/forms)
    quarvel_layer_root(${program} base platform toolkit ${program})
  endforeach()
endfunction()

# quarvel_apply_layers(DIR): gives every target declared in DIR and the folders below it the
# include root of its layer. A target that compiles a source of another layer is refused here,
# since that source would be held to the wrong rules.
function(quarvel_apply_layers dir)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  quarvel_layer_of("${rel}" layer)
  if(layer STREQUAL "")
    message(FATAL_ERROR "layers: ${rel} lies outside the layers")
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    target_include_directories(${target} PRIVATE ${QUARVEL_LAYER_ROOTS}/${layer})
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
      string(FIND "${source}" "${PROJECT_BINARY_DIR}/" in_build)
      if(in_build EQUAL 0)
        continue() # made by the build
      endif()
      file(RELATIVE_PATH source_rel ${PROJECT_SOURCE_DIR} ${source})
      quarvel_layer_of("${source_rel}" source_layer)
      if(NOT source_layer STREQUAL layer)
        message(FATAL_ERROR "layers: ${target} (${layer}) compiles ${source_rel}, "
                            "which belongs to ${source_layer}; declare it in its own folder")
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    quarvel_apply_layers(${subdir})
  endforeach()
endfunction()
