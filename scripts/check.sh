#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: once in the normal
# build and once more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# Jobs: $JOBS when set; otherwise the processors this process may use, held
# to the CPU quota of its cgroup (a CI container sees the host's processors
# but may run on a few).
jobs=${JOBS:-}
if [[ -z $jobs ]]; then
  jobs=$(nproc 2>/dev/null || echo 2)
  if [[ -r /sys/fs/cgroup/cpu.max ]]; then
    read -r quota period </sys/fs/cgroup/cpu.max
    if [[ $quota != max ]]; then
      allowed=$(((quota + period - 1) / period))
      if ((allowed < jobs)); then jobs=$allowed; fi
    fi
  fi
fi

# Every C++ file must be as .clang-format writes it.
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

# No include from a lower layer to a higher one (the libraries' link checks
# in the build below catch the uses the includes do not show).
scripts/check_layers.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
