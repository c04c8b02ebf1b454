#!/usr/bin/env bash
# Checks GLSL shaders with glslangValidator as GLSL ES 1.00, the language of an OpenGL ES 2.0 device
# (Mesa's contexts accept more). Every shader must begin with "#version 100"; it is validated as it
# stands and once more for each line "// glslang: <options>" it holds (the defines the engine
# injects, as -DNAME or -DNAME=VALUE). ".vert" files are vertex shaders, ".frag" and ".glsl" fragment
# shaders, as the shader loader takes them. Every name a shader tests with #ifdef, #ifndef or
# defined() must be set by one of its "// glslang:" lines, so that no variant goes unchecked.
#
#   [GLSLANG_VALIDATOR=path] tools/check_shaders.sh [shader...]    (no arguments: every shader of the tree)
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

validator=${GLSLANG_VALIDATOR:-glslangValidator}
if ! command -v "$validator" >/dev/null; then
    echo "$validator not found (Debian: glslang-tools)" >&2
    exit 1
fi

if [ $# -gt 0 ]; then
    shaders=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t shaders < <(git ls-files '*.vert' '*.frag' '*.glsl')
else
    mapfile -t shaders < <(find . -path './build*' -prune -o \( -name '*.vert' -o -name '*.frag' -o -name '*.glsl' \) -print)
fi

failed=0
validate() {  # <shader> <stage> [options...]
    local shader=$1 stage=$2 output
    shift 2
    if ! output=$("$validator" -l -S "$stage" "$@" "$shader" 2>&1); then
        echo "$shader ${*:-(no options)}:"
        echo "$output" | sed 's/^/    /'
        failed=1
    fi
}

for shader in "${shaders[@]}"; do
    case "$shader" in
        *.vert) stage=vert ;;
        *) stage=frag ;;
    esac
    if ! grep -qE '^\s*#version\s+100\s*$' <(grep -m1 -E '^\s*#' "$shader"); then
        echo "$shader: the first directive is not \"#version 100\""
        failed=1
        continue
    fi
    # Every name the shader switches on is set by one of its option lines, so that each variant the
    # engine builds is among those validated (names the shader defines itself need none).
    for name in $(grep -oE '^\s*#\s*(ifdef|ifndef)\s+\w+|defined\s*\(?\s*\w+' "$shader" | grep -oE '\w+$' | sort -u); do
        if ! grep -qE "^\s*#\s*define\s+$name\b" "$shader" &&
            ! grep -qE "^\s*//\s*glslang:.*-D$name(\b|=)" "$shader"; then
            echo "$shader: $name is switched on but no \"// glslang:\" line defines it"
            failed=1
        fi
    done
    validate "$shader" "$stage"
    while IFS= read -r options; do
        # shellcheck disable=SC2086 # the options are words
        validate "$shader" "$stage" $options
    done < <(sed -n 's|^\s*//\s*glslang:\s*||p' "$shader")
done
echo "checked ${#shaders[@]} shaders"
exit "$failed"
