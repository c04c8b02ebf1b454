# Writes the build's version-control identity into a header; run at every build (cmake -P).
#
#   -DPROJECT_DIR=<the program's checkout>  -DSHARED_DIR=<the engine's checkout>  -DOUTPUT=<header>
#
# Outside a git checkout, or without git, every value reads "unknown". The header is rewritten only when
# its text changes, so an unchanged revision recompiles nothing.

find_program(KR_GIT git)

# Sets <prefix>_URL, <prefix>_REVISION and <prefix>_DATE for the checkout holding `dir`.
function(kr_describe_checkout dir prefix)
    set(url "unknown")
    set(revision "unknown")
    set(date "unknown")
    if(KR_GIT)
        execute_process(COMMAND "${KR_GIT}" -C "${dir}" rev-parse HEAD
                        OUTPUT_VARIABLE head RESULT_VARIABLE failed
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT failed AND head MATCHES "^[0-9a-f]+$")
            string(SUBSTRING "${head}" 0 12 revision)
            execute_process(COMMAND "${KR_GIT}" -C "${dir}" log -1 --format=%cd --date=default
                            OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            execute_process(COMMAND "${KR_GIT}" -C "${dir}" remote get-url --push origin
                            OUTPUT_VARIABLE remote RESULT_VARIABLE no_remote
                            OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            if(NOT no_remote AND remote)
                # A push URL may carry a user name and token; the build keeps neither.
                string(REGEX REPLACE "^([A-Za-z][A-Za-z0-9+.-]*://)[^/@]*@" "\\1" url "${remote}")
            else()
                execute_process(COMMAND "${KR_GIT}" -C "${dir}" rev-parse --show-toplevel
                                OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
                get_filename_component(url "${top}" NAME)
            endif()
        endif()
    endif()
    foreach(field url revision date)
        string(REPLACE "\\" "\\\\" ${field} "${${field}}")
        string(REPLACE "\"" "\\\"" ${field} "${${field}}")
        string(REPLACE "\n" " " ${field} "${${field}}")
        set(${prefix}_${field} "${${field}}" PARENT_SCOPE)
    endforeach()
endfunction()

kr_describe_checkout("${PROJECT_DIR}" project)
kr_describe_checkout("${SHARED_DIR}" shared)

set(text "#pragma once
// Generated at build time by cmake/KrBuildVersion.cmake.
#define KR_BUILD_PROJECT_URL \"${project_url}\"
#define KR_BUILD_PROJECT_REVISION \"${project_revision}\"
#define KR_BUILD_PROJECT_DATE \"${project_date}\"
#define KR_BUILD_SHARED_URL \"${shared_url}\"
#define KR_BUILD_SHARED_REVISION \"${shared_revision}\"
#define KR_BUILD_SHARED_DATE \"${shared_date}\"
")

if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
