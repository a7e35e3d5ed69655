# use_project_flags(<target>)
# Gives a target the project's flags: the two INTERFACE targets and C++17 without extensions.
function(use_project_flags target)
  target_link_libraries(${target} PRIVATE container_demos_options container_demos_warnings)
  set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF)
endfunction()

# add_demo_program(<name> [extra sources...])
# Builds the program <name> from <name>.cpp in the calling folder (plus any extra sources),
# with the project's flags, installs it into bin/ and lists it for the `run_demos` target.
function(add_demo_program name)
  add_executable(${name} ${name}.cpp ${ARGN})
  use_project_flags(${name})
  install(TARGETS ${name} RUNTIME DESTINATION bin)
  set_property(GLOBAL APPEND PROPERTY CONTAINER_DEMOS_PROGRAMS ${name})
endfunction()
