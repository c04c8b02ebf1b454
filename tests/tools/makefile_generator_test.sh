#!/usr/bin/env bash
# An outside project that adds ours with add_subdirectory, configured with CMake's Makefile generator
# (its default), builds the schemas' descriptor step: Ninja makes the folders of a command's outputs
# by itself, the Makefile generator does not.
#
#   tests/tools/makefile_generator_test.sh <source tree>
set -euo pipefail

source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(outside LANGUAGES C CXX)
add_subdirectory("$source_dir" kr)
CMAKE

if ! cmake -S "$work" -B "$work/build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Debug >"$work/configure.log" 2>&1; then
    cat "$work/configure.log"
    echo "makefile_generator_test: the outside project does not configure" >&2
    exit 1
fi
if ! cmake --build "$work/build" --target engine_serialization_descriptors -j 4; then
    echo "makefile_generator_test: the descriptor step fails under the Makefile generator" >&2
    exit 1
fi
descriptors="$work/build/kr/generated/engine/serialization/protobuf/schemas.desc"
if [ ! -s "$descriptors" ]; then
    echo "makefile_generator_test: $descriptors was not written" >&2
    exit 1
fi
echo "makefile_generator_test: the descriptor step builds under the Makefile generator"
