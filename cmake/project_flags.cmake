# Every program and test tool links these two INTERFACE targets PRIVATE; nothing is set globally.
#   container_demos_warnings: the warning set, as errors when CONTAINER_DEMOS_WARNINGS_AS_ERRORS is on.
#   container_demos_options:  language level, standard library choice, sanitizers and library debug mode.

add_library(container_demos_warnings INTERFACE)
add_library(container_demos_options INTERFACE)

set(common_warnings
  -Wall
  -Wextra
  -Wpedantic
  -Wshadow               # a local hiding another name
  -Wconversion           # implicit narrowing of values
  -Wsign-conversion      # implicit signed/unsigned changes, e.g. size() into int
  -Wold-style-cast       # C casts hide what kind of conversion is meant
  -Wcast-align
  -Wnon-virtual-dtor
  -Woverloaded-virtual
  -Wdouble-promotion
  -Wformat=2
  -Wimplicit-fallthrough
  -Wundef)
set(gcc_warnings
  -Wmisleading-indentation
  -Wduplicated-cond
  -Wduplicated-branches
  -Wlogical-op
  -Wuseless-cast)
set(clang_warnings
  -Wdeprecated           # includes implicit copies in classes with a user destructor
  -Wextra-semi
  -Wunreachable-code)

target_compile_options(container_demos_warnings INTERFACE
  ${common_warnings}
  $<$<CXX_COMPILER_ID:GNU>:${gcc_warnings}>
  $<$<CXX_COMPILER_ID:Clang>:${clang_warnings}>
  $<$<BOOL:${CONTAINER_DEMOS_WARNINGS_AS_ERRORS}>:-Werror>)

# use_project_flags also sets CXX_EXTENSIONS OFF, so this means -std=c++17, not gnu++17.
# The newer-standard presets pass 20 or 23 to prove the programs build and behave the same there.
set(CONTAINER_DEMOS_CXX_STANDARD 17 CACHE STRING "The C++ standard the programs are built for: 17, 20 or 23")
set_property(CACHE CONTAINER_DEMOS_CXX_STANDARD PROPERTY STRINGS 17 20 23)
if(NOT CONTAINER_DEMOS_CXX_STANDARD MATCHES "^(17|20|23)$")
  message(FATAL_ERROR "CONTAINER_DEMOS_CXX_STANDARD must be 17, 20 or 23, not ${CONTAINER_DEMOS_CXX_STANDARD}")
endif()
target_compile_features(container_demos_options INTERFACE cxx_std_${CONTAINER_DEMOS_CXX_STANDARD})

# require_toolchain_part(<what> <"package p" or "packages p and q"> <flags...>)
# Stops at configure time, with one sentence naming the Debian packages to install, when a small
# program that uses the standard library does not compile and link with <flags>: a missing
# library or runtime would otherwise show up later as a compiler error about a missing header.
include(CheckCXXSourceCompiles)
function(require_toolchain_part what packages)
  string(MAKE_C_IDENTIFIER "CONTAINER_DEMOS_HAVE_${what}" result)
  set(CMAKE_REQUIRED_FLAGS "${ARGN}")
  list(JOIN CMAKE_REQUIRED_FLAGS " " CMAKE_REQUIRED_FLAGS)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("#include <vector>\nint main() { return std::vector<int>(1)[0]; }" ${result})
  if(NOT ${result})
    unset(${result} CACHE)  # check again on the next configure, after the install
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot build with ${what}: install the Debian ${packages}.")
  endif()
endfunction()

if(CONTAINER_DEMOS_LIBCXX)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CONTAINER_DEMOS_LIBCXX needs clang++")
  endif()
  require_toolchain_part("libc++" "packages libc++-14-dev and libc++abi-14-dev" -stdlib=libc++)
  target_compile_options(container_demos_options INTERFACE -stdlib=libc++)
  target_link_options(container_demos_options INTERFACE -stdlib=libc++)
endif()

if(CONTAINER_DEMOS_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(sanitizer_packages "package libclang-rt-14-dev")
  else()
    set(sanitizer_packages "packages libasan8 and libubsan1")
  endif()
  set(sanitize_check_flags ${sanitize_flags})
  if(CONTAINER_DEMOS_LIBCXX)
    list(APPEND sanitize_check_flags -stdlib=libc++)
  endif()
  require_toolchain_part("AddressSanitizer and UBSan" "${sanitizer_packages}" ${sanitize_check_flags})
  target_compile_options(container_demos_options INTERFACE ${sanitize_flags})
  target_link_options(container_demos_options INTERFACE ${sanitize_flags})
endif()

if(CONTAINER_DEMOS_LIBRARY_DEBUG)
  # libc++ 14 checks iterators with _LIBCPP_DEBUG=1; its newer hardening macros are not yet there.
  target_compile_definitions(container_demos_options INTERFACE
    $<IF:$<BOOL:${CONTAINER_DEMOS_LIBCXX}>,_LIBCPP_DEBUG=1,_GLIBCXX_DEBUG>)
endif()
