# Runs each program of PROGRAMS (separated by "|") once, under a heading with its name.
# Every program runs in RUN_DIR, which holds a copy of SAMPLE_INFILE as inFile for word_count.
string(REPLACE "|" ";" programs "${PROGRAMS}")
file(REMOVE_RECURSE "${RUN_DIR}")
file(MAKE_DIRECTORY "${RUN_DIR}")
file(COPY_FILE "${SAMPLE_INFILE}" "${RUN_DIR}/inFile")

foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "==== ${name} ====")
  execute_process(COMMAND "${program}" WORKING_DIRECTORY "${RUN_DIR}" RESULT_VARIABLE status)
  # queue_demo ends its line without a newline; start the next heading on a line of its own.
  if(name STREQUAL "queue_demo")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "")
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} exited with status ${status}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "")
endforeach()
