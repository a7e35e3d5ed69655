# Runs one test case: one program in a fresh working directory, its output checked.
#
#   -DNAME=<case>          case name; the case's files live in WORK_ROOT/<case>/
#   -DWORK_ROOT=<dir>      where case directories are made
#   -DPROGRAM=<path>       the program to run
#   -DARGS=<args>          optional: its arguments, "|"-separated
#   -DCHECKER=<path>       the output_check tool
#   -DCHECK=<args>         output_check arguments, "|"-separated, with @ACTUAL@ for the stdout file
#                          (e.g. "exact|expected.out|@ACTUAL@"); empty when stdout is not checked
#   -DINFILE=<path>        optional: copied into the working directory as inFile
#   -DINFILE_DIR=ON        optional: a directory named inFile is made there instead
#   -DSTDOUT_TO=<path>     optional: stdout goes there (e.g. /dev/full) instead of being captured
#   -DSTATUS=<n>           the exit status required (default 0)
#   -DSTDERR_REGEX=<re>    stderr must match it; without it stderr must be empty
#
# The program runs with LC_ALL=C and stdin from /dev/null. Nothing is stripped from what it
# writes. A passing case removes its directory; a failing one keeps it for inspection.

foreach(required NAME WORK_ROOT PROGRAM)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "run_case: ${required} is not set")
  endif()
endforeach()
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()

set(case_dir "${WORK_ROOT}/${NAME}")
set(cwd "${case_dir}/cwd")
set(stdout_file "${case_dir}/stdout")
set(stderr_file "${case_dir}/stderr")
file(REMOVE_RECURSE "${case_dir}")
file(MAKE_DIRECTORY "${cwd}")

if(DEFINED INFILE)
  file(COPY_FILE "${INFILE}" "${cwd}/inFile")
elseif(INFILE_DIR)
  file(MAKE_DIRECTORY "${cwd}/inFile")
endif()

if(DEFINED STDOUT_TO)
  set(output_target "${STDOUT_TO}")
else()
  set(output_target "${stdout_file}")
endif()

string(REPLACE "|" ";" program_args "${ARGS}")
set(ENV{LC_ALL} C)
execute_process(COMMAND "${PROGRAM}" ${program_args}
  WORKING_DIRECTORY "${cwd}"
  INPUT_FILE /dev/null
  OUTPUT_FILE "${output_target}"
  ERROR_FILE "${stderr_file}"
  RESULT_VARIABLE status)

set(failures "")

if(NOT status STREQUAL STATUS)
  string(APPEND failures "exit status: expected ${STATUS}, got ${status}\n")
endif()

file(READ "${stderr_file}" stderr_text)
if(DEFINED STDERR_REGEX)
  if(NOT stderr_text MATCHES "${STDERR_REGEX}")
    string(APPEND failures "stderr does not match '${STDERR_REGEX}':\n${stderr_text}\n")
  endif()
elseif(NOT stderr_text STREQUAL "")
  string(APPEND failures "stderr is not empty:\n${stderr_text}\n")
endif()

if(DEFINED CHECK AND NOT CHECK STREQUAL "")
  string(REPLACE "@ACTUAL@" "${stdout_file}" check_args "${CHECK}")
  string(REPLACE "|" ";" check_args "${check_args}")
  execute_process(COMMAND "${CHECKER}" ${check_args}
    RESULT_VARIABLE check_status
    OUTPUT_VARIABLE check_report
    ERROR_VARIABLE check_report)
  if(NOT check_status EQUAL 0)
    string(APPEND failures "stdout differs: ${check_report}")
    list(GET check_args 0 mode)
    if(mode STREQUAL "exact")
      list(GET check_args 1 expected_file)
      execute_process(COMMAND diff -u --label expected --label actual "${expected_file}" "${stdout_file}"
        OUTPUT_VARIABLE diff_text)
      string(APPEND failures "${diff_text}")
    endif()
  endif()
endif()

if(NOT failures STREQUAL "")
  message(NOTICE "${failures}")
  message(FATAL_ERROR "FAIL ${NAME} (kept: ${case_dir})")
endif()
file(REMOVE_RECURSE "${case_dir}")
