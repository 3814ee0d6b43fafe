# Conventions for all our code, tests, benchmarks and tools: one spelling for
# signals and slots (Q_SIGNALS, Q_SLOTS, Q_EMIT), and no Qt API deprecated up
# to 6.4, the oldest Qt the project builds with. Qt 6.4 reads the older name of
# the second switch; later versions read QT_DISABLE_DEPRECATED_UP_TO.
add_compile_definitions(
  QT_NO_KEYWORDS
  QT_DISABLE_DEPRECATED_UP_TO=0x060400
  QT_DISABLE_DEPRECATED_BEFORE=0x060400
)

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
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # The hardening Debian expects of a packaged program: checked libc calls
    # where optimised, and all symbols bound at start behind a read-only table.
    target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    target_link_options(${target} PRIVATE LINKER:-z,relro LINKER:-z,now)
  endif()
  if(OXEL_FUZZ)
    # Coverage for libFuzzer in everything the fuzz targets run; the fuzzer's
    # own main is linked into the fuzz binaries alone.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
