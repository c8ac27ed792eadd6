# Writes OUT, a header naming the commit of the source tree SRC and whether the tree holds
# changes not committed; rewritten only when that changes, so a build with nothing new
# recompiles nothing. Run at every build of the benchmarks (bench/CMakeLists.txt).
execute_process(COMMAND git -C "${SRC}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
  set(commit "unknown")
endif()
execute_process(COMMAND git -C "${SRC}" status --porcelain --untracked-files=no
                OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(changed 0)
if(NOT changes STREQUAL "")
  set(changed 1)
endif()
set(text "#pragma once\n// Written by cmake/BenchCommit.cmake at each build of the benchmarks.\n#define NORVALE_BENCH_COMMIT \"${commit}\"\n#define NORVALE_BENCH_COMMIT_CHANGED ${changed}\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
