# The cases that test the tools and documents (tool_test below), and the Debian packages they run
# with. Included from tests/CMakeLists.txt; CONTAINER_DEMOS_TOOL_TESTS says what a missing package does:
#   AUTO  the cases that need it are still added, as cases that CTest reports as skipped and that
#         print the packages to install; the environment variable CONTAINER_DEMOS_TOOL_TESTS, when
#         set to ON or OFF, takes the place of AUTO, so CI can require every package while it runs
#         the README's own command;
#   ON    configure stops with one apt-get install line for every package any case lacks;
#   OFF   no tool case is added and nothing is probed.

string(TOUPPER "${CONTAINER_DEMOS_TOOL_TESTS}" tool_tests_mode)
set(tool_tests_origin "")
if(tool_tests_mode STREQUAL "AUTO" AND NOT "$ENV{CONTAINER_DEMOS_TOOL_TESTS}" STREQUAL "")
  string(TOUPPER "$ENV{CONTAINER_DEMOS_TOOL_TESTS}" tool_tests_mode)
  set(tool_tests_origin " (from the environment variable CONTAINER_DEMOS_TOOL_TESTS)")
endif()
if(NOT tool_tests_mode MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "CONTAINER_DEMOS_TOOL_TESTS must be AUTO, ON or OFF, not "
                      "\"${tool_tests_mode}\"${tool_tests_origin}")
endif()

# Each requirement and the Debian packages that bring it.
set(tool_test_packages_python3 python3)
set(tool_test_packages_gdb gdb)
set(tool_test_packages_strace strace)
set(tool_test_packages_clang clang)
set(tool_test_packages_libcxx libc++-14-dev libc++abi-14-dev)
set(tool_test_packages_libc6-dbg libc6-dbg)
set(tool_test_packages_chromium chromium)
set(tool_test_packages_chromedriver chromium-driver)
set(tool_test_packages_selenium python3-selenium)
set(tool_test_packages_jsonschema python3-jsonschema)
set(tool_test_packages_cmark-gfm cmark-gfm)
set(tool_test_packages_codemirror libjs-codemirror)
set(tool_test_requirements python3 gdb strace clang libcxx libc6-dbg chromium chromedriver selenium jsonschema
    cmark-gfm codemirror)

# Each probe tries the real thing, so a half-installed or hidden package counts as missing; the
# programs are looked up again on every configure (NO_CACHE), so an install takes effect at once.
if(NOT tool_tests_mode STREQUAL "OFF")
  find_package(Python3 COMPONENTS Interpreter)
  set(tool_test_have_python3 ${Python3_Interpreter_FOUND})

  foreach(program gdb strace chromium chromedriver cmark-gfm)
    string(MAKE_C_IDENTIFIER "tool_${program}" variable)
    find_program(${variable} ${program} NO_CACHE)
    set(tool_test_have_${program} FALSE)
    if(${variable})
      set(tool_test_have_${program} TRUE)
    endif()
  endforeach()

  find_program(tool_clang clang++ NO_CACHE)
  set(tool_test_have_clang FALSE)
  if(tool_clang)
    set(tool_test_have_clang TRUE)
  endif()

  # Debian's python3-selenium and python3-jsonschema serve Debian's own python3, which need not come
  # first on the PATH. Each is there when what the checks use imports: an empty selenium folder would
  # still import, as a namespace package, and a jsonschema too old for draft 2020-12 lacks its validator.
  find_program(tool_debian_python python3 PATHS /usr/bin NO_DEFAULT_PATH NO_CACHE)
  function(tool_test_probe_python requirement code)
    set(found FALSE)
    if(tool_debian_python)
      execute_process(COMMAND ${tool_debian_python} -c "${code}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(status EQUAL 0)
        set(found TRUE)
      endif()
    endif()
    set(tool_test_have_${requirement} ${found} PARENT_SCOPE)
  endfunction()
  tool_test_probe_python(selenium "from selenium import webdriver")
  tool_test_probe_python(jsonschema "import jsonschema; jsonschema.Draft202012Validator")

  # The editor tools/serve's page loads: the files of Debian's libjs-codemirror that it serves.
  set(tool_test_have_codemirror TRUE)
  foreach(file lib/codemirror.js lib/codemirror.css mode/clike/clike.js addon/edit/matchbrackets.js)
    if(NOT EXISTS /usr/share/javascript/codemirror/${file})
      set(tool_test_have_codemirror FALSE)
    endif()
  endforeach()

  # libc++ is there when clang++ builds and runs a program with it; a success is kept in the cache,
  # a failure is probed again on the next configure, after the install.
  if(NOT CONTAINER_DEMOS_TOOL_TEST_LIBCXX_RUNS AND tool_clang)
    set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/tool_test_probe)
    file(WRITE ${probe_dir}/libcxx.cpp "#include <vector>\nint main() { return std::vector<int>(1)[0]; }\n")
    execute_process(COMMAND ${tool_clang} -stdlib=libc++ ${probe_dir}/libcxx.cpp -o ${probe_dir}/libcxx
                    RESULT_VARIABLE libcxx_status OUTPUT_QUIET ERROR_QUIET)
    if(libcxx_status EQUAL 0)
      execute_process(COMMAND ${probe_dir}/libcxx RESULT_VARIABLE libcxx_status OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(libcxx_status EQUAL 0)
      set(CONTAINER_DEMOS_TOOL_TEST_LIBCXX_RUNS TRUE CACHE INTERNAL "clang++ -stdlib=libc++ builds and runs a program")
    endif()
  endif()
  set(tool_test_have_libcxx FALSE)
  if(CONTAINER_DEMOS_TOOL_TEST_LIBCXX_RUNS AND tool_clang)
    set(tool_test_have_libcxx TRUE)
  elseif(NOT tool_clang)
    # Without clang++ there is no libc++ build either, so a case that needs libc++ names clang too.
    list(PREPEND tool_test_packages_libcxx clang)
  endif()

  # gdb finds the C library's debug information by its build ID, so look for that very file.
  set(tool_test_have_libc6-dbg FALSE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so.6
                  OUTPUT_VARIABLE libc_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  find_program(tool_readelf readelf NO_CACHE)
  if(tool_readelf AND EXISTS "${libc_file}")
    execute_process(COMMAND ${tool_readelf} -n ${libc_file} OUTPUT_VARIABLE libc_notes ERROR_QUIET)
    # The match is taken apart in an if() of its own, as ${CMAKE_MATCH_1} expands before if() runs.
    if(libc_notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
      if(EXISTS /usr/lib/debug/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug)
        set(tool_test_have_libc6-dbg TRUE)
      endif()
    endif()
  endif()
endif()

# tool_test(<name>
#           LABELS <label>...                  the case's labels, e.g. line_origins
#           NEEDS <requirement>...             what it runs with, from the list below
#           [FIXTURES_SETUP <fixture>...]      the case sets up what others require (CTest fixtures)
#           [FIXTURES_REQUIRED <fixture>...]   the case runs after, and only after, those set-ups pass
#           [RESOURCE_LOCK <lock>...]          cases that share something only one may use take turns
#           [TIMEOUT <seconds>]
#           [PASS_REGULAR_EXPRESSION <regex>]  it passes when its output matches, whatever its exit status
#           COMMAND <command> <arg>...)
# Requirements, the Debian packages they stand for, and what COMMAND may use of them:
#   python3       python3                          Python3::Interpreter
#   gdb           gdb
#   strace        strace
#   clang         clang                            ${tool_clang}, the clang++ found
#   libcxx        libc++-14-dev libc++abi-14-dev   (clang++ -stdlib=libc++ builds and runs a program)
#   libc6-dbg     libc6-dbg                        (gdb finds the C library's debug information)
#   chromium      chromium
#   chromedriver  chromium-driver
#   selenium      python3-selenium                 ${tool_debian_python}, Debian's /usr/bin/python3
#   jsonschema    python3-jsonschema               ${tool_debian_python}, Debian's /usr/bin/python3
#   cmark-gfm     cmark-gfm                        ${tool_cmark_gfm}
#   codemirror    libjs-codemirror                 (tools/serve's editor, under /usr/share/javascript/codemirror)
# With every requirement there, the case runs COMMAND. Otherwise AUTO adds a case that prints
# "skipped: needs the Debian packages <p>...: apt-get install <p>..." and that CTest reports as
# skipped, ON collects the packages and stops configure once the directory is read, OFF adds nothing.
function(tool_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;PASS_REGULAR_EXPRESSION" "LABELS;NEEDS;FIXTURES_SETUP;FIXTURES_REQUIRED;RESOURCE_LOCK;COMMAND")
  # A command that names a program not found ends in -NOTFOUND, which if() would take as false.
  if(DEFINED arg_UNPARSED_ARGUMENTS OR NOT DEFINED arg_LABELS OR NOT DEFINED arg_NEEDS OR NOT DEFINED arg_COMMAND)
    message(FATAL_ERROR "tool_test(${name}) takes LABELS, NEEDS and COMMAND, each with values "
                        "(left over: \"${arg_UNPARSED_ARGUMENTS}\")")
  endif()
  # A misspelt requirement would otherwise skip or run the case for the wrong reason.
  foreach(need IN LISTS arg_NEEDS)
    if(NOT need IN_LIST tool_test_requirements)
      message(FATAL_ERROR "tool_test(${name}): unknown requirement \"${need}\"; "
                          "known are: ${tool_test_requirements}")
    endif()
  endforeach()
  if(tool_tests_mode STREQUAL "OFF")
    return()
  endif()

  set(missing "")
  foreach(need IN LISTS arg_NEEDS)
    if(NOT tool_test_have_${need})
      list(APPEND missing ${tool_test_packages_${need}})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES missing)

  set_property(GLOBAL APPEND PROPERTY CONTAINER_DEMOS_TOOL_TEST_CASES ${name})
  if(missing)
    set_property(GLOBAL APPEND PROPERTY CONTAINER_DEMOS_TOOL_TEST_MISSING ${missing})
    set_property(GLOBAL APPEND PROPERTY CONTAINER_DEMOS_TOOL_TEST_SKIPPED ${name})
    list(JOIN missing " " packages)
    list(LENGTH missing count)
    set(noun packages)
    if(count EQUAL 1)
      set(noun package)
    endif()
    # A skipping case that CTest failed to see as skipped fails, rather than passes, on its own line.
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -E echo "skipped: needs the Debian ${noun} ${packages}: apt-get install ${packages}")
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}" SKIP_REGULAR_EXPRESSION "^skipped: needs the Debian"
                                            FAIL_REGULAR_EXPRESSION "^skipped: needs the Debian")
    return()
  endif()

  add_test(NAME ${name} COMMAND ${arg_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
  foreach(property FIXTURES_SETUP FIXTURES_REQUIRED RESOURCE_LOCK)
    if(arg_${property})
      set_tests_properties(${name} PROPERTIES ${property} "${arg_${property}}")
    endif()
  endforeach()
  if(DEFINED arg_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  if(DEFINED arg_PASS_REGULAR_EXPRESSION)
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${arg_PASS_REGULAR_EXPRESSION}")
  endif()
endfunction()

# Runs once the directory's cases are all declared: ON stops here with every missing package on
# one line, AUTO says at configure which cases will be skipped and what would run them.
function(tool_tests_report)
  get_property(cases GLOBAL PROPERTY CONTAINER_DEMOS_TOOL_TEST_CASES)
  get_property(skipped GLOBAL PROPERTY CONTAINER_DEMOS_TOOL_TEST_SKIPPED)
  get_property(missing GLOBAL PROPERTY CONTAINER_DEMOS_TOOL_TEST_MISSING)
  list(LENGTH cases case_count)
  if(NOT skipped)
    message(STATUS "Tool cases: ${case_count}, every package there (CONTAINER_DEMOS_TOOL_TESTS=${tool_tests_mode})")
    return()
  endif()
  list(REMOVE_DUPLICATES missing)
  list(JOIN missing " " packages)
  list(LENGTH skipped skipped_count)
  set(groups "")
  foreach(case IN LISTS skipped)
    string(REGEX REPLACE "\\..*" "" group ${case})
    list(APPEND groups ${group})
  endforeach()
  list(REMOVE_DUPLICATES groups)
  list(JOIN groups ", " groups)
  if(tool_tests_mode STREQUAL "ON")
    set(instead "configure with -DCONTAINER_DEMOS_TOOL_TESTS=AUTO")
    if(tool_tests_origin)
      set(instead "unset the environment variable CONTAINER_DEMOS_TOOL_TESTS")
    endif()
    # The indented line is kept whole: CMake wraps only a message's unindented lines.
    message(FATAL_ERROR "CONTAINER_DEMOS_TOOL_TESTS is ON${tool_tests_origin}, but ${skipped_count} of "
                        "${case_count} tool cases (${groups}) lack Debian packages. Install them:\n"
                        "  apt-get install ${packages}\n"
                        "or ${instead} to show those cases as skipped.")
  endif()
  message(STATUS "Tool cases: ${skipped_count} of ${case_count} (${groups}) will show as skipped; "
                 "to run them: apt-get install ${packages}")
endfunction()
if(NOT tool_tests_mode STREQUAL "OFF")
  cmake_language(DEFER CALL tool_tests_report)
endif()
