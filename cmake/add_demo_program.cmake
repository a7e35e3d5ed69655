# add_demo_program(<name> [extra sources...])
# Builds the program <name> from <name>.cpp in the calling folder (plus any extra sources),
# with the project's flags, installs it into bin/ and lists it for the `run_demos` target.
function(add_demo_program name)
  add_executable(${name} ${name}.cpp ${ARGN})
  target_link_libraries(${name} PRIVATE container_demos_options container_demos_warnings)
  set_target_properties(${name} PROPERTIES CXX_EXTENSIONS OFF)
  install(TARGETS ${name} RUNTIME DESTINATION bin)
  set_property(GLOBAL APPEND PROPERTY CONTAINER_DEMOS_PROGRAMS ${name})
endfunction()
