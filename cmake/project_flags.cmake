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
target_compile_features(container_demos_options INTERFACE cxx_std_17)

if(CONTAINER_DEMOS_LIBCXX)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CONTAINER_DEMOS_LIBCXX needs clang++")
  endif()
  target_compile_options(container_demos_options INTERFACE -stdlib=libc++)
  target_link_options(container_demos_options INTERFACE -stdlib=libc++)
endif()

if(CONTAINER_DEMOS_SANITIZE)
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(container_demos_options INTERFACE ${sanitize_flags})
  target_link_options(container_demos_options INTERFACE ${sanitize_flags})
endif()

if(CONTAINER_DEMOS_LIBRARY_DEBUG)
  # libc++ 14 checks iterators with _LIBCPP_DEBUG=1; its newer hardening macros are not yet there.
  target_compile_definitions(container_demos_options INTERFACE
    $<IF:$<BOOL:${CONTAINER_DEMOS_LIBCXX}>,_LIBCPP_DEBUG=1,_GLIBCXX_DEBUG>)
endif()
