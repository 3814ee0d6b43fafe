# Conventions for all our code, tests, benchmarks and tools: one spelling for
# signals and slots (Q_SIGNALS, Q_SLOTS, Q_EMIT), and no Qt API deprecated up
# to 6.4, the oldest Qt the project builds with. Qt 6.4 reads the older name of
# the second switch; later versions read QT_DISABLE_DEPRECATED_UP_TO.
add_compile_definitions(
  QT_NO_KEYWORDS
  QT_DISABLE_DEPRECATED_UP_TO=0x060400
  QT_DISABLE_DEPRECATED_BEFORE=0x060400
)

# Debian's hardening, as dpkg-buildflags gives it to every package (with all
# its features, so symbols are bound at start too): stack protector, checked
# libc calls, format checks, a read-only relocation table. Optimisation,
# debug info and path maps stay the build type's. Without dpkg-buildflags
# (another distribution) the same set as on Debian 12.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT OXEL_SANITIZE AND NOT OXEL_SANITIZE_THREAD AND NOT OXEL_FUZZ)
  set(OXEL_HARDENING_CPPFLAGS -D_FORTIFY_SOURCE=2)
  set(OXEL_HARDENING_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
  set(OXEL_HARDENING_LDFLAGS -Wl,-z,relro -Wl,-z,now)
  find_program(OXEL_DPKG_BUILDFLAGS dpkg-buildflags)
  if(OXEL_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${OXEL_DPKG_BUILDFLAGS} --get ${kind}
                      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
      if(failed)
        continue()
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|f(file|debug|macro)-prefix-map=.*)$")
      set(OXEL_HARDENING_${kind} ${flags})
    endforeach()
  endif()
  list(JOIN OXEL_HARDENING_CPPFLAGS " " cppflags)
  list(JOIN OXEL_HARDENING_CXXFLAGS " " cxxflags)
  list(JOIN OXEL_HARDENING_LDFLAGS " " ldflags)
  message(STATUS "Hardening: ${cppflags} ${cxxflags} ${ldflags}")
endif()

# Per-target compiler settings, so warnings and sanitizers never leak into
# CMAKE_CXX_FLAGS or into code we do not own.
function(oxel_target_defaults target)
  if(MSVC)
    # The sources are UTF-8 (German texts); MSVC would read them in the code page.
    target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
  if(OXEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(OXEL_SANITIZE_THREAD)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # The hardening Debian expects of a packaged program (see below); the
    # checked libc calls only where optimised, as glibc wants them.
    target_compile_options(${target} PRIVATE ${OXEL_HARDENING_CXXFLAGS}
                                             "$<$<NOT:$<CONFIG:Debug>>:${OXEL_HARDENING_CPPFLAGS}>")
    target_link_options(${target} PRIVATE ${OXEL_HARDENING_LDFLAGS})
  endif()
  if(OXEL_FUZZ)
    # Coverage for libFuzzer in everything the fuzz targets run; the fuzzer's
    # own main is linked into the fuzz binaries alone.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# oxel_include_root(target FOLDER [PRIVATE])
#   Lets `target`, and (unless PRIVATE) whatever links it, include the headers
#   of src/FOLDER as "FOLDER/name.h", and nothing else of src/: each library
#   exports only its own folder, so a module cannot include what it does not
#   link. The root is a folder in the build tree holding one link to the
#   sources; where links cannot be made (Windows without the right), the
#   whole of src/ is exported instead and the rule is not enforced.
function(oxel_include_root target folder)
  cmake_parse_arguments(R "PRIVATE" "" "" ${ARGN})
  set(scope PUBLIC)
  if(R_PRIVATE)
    set(scope PRIVATE)
  endif()
  set(root ${PROJECT_BINARY_DIR}/include-roots/${folder})
  set(link ${root}/${folder})
  if(NOT IS_SYMLINK ${link})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${link} RESULT failed SYMBOLIC)
    if(failed)
      target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
      return()
    endif()
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
