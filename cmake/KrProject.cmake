# Compiler settings and the helpers every directory uses to declare its targets.
#
# Libraries hand their object files to the programs that use them (see kr_library), so the static
# registrars (class information, event subscriptions, service factories, loaders) survive linking
# even when nothing references their unit.

# The checkout this module belongs to, for its tools.
get_filename_component(_KR_PROJECT_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(PROJECT_IS_TOP_LEVEL)
    set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
endif()

set(KR_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers)
# GCC 12 reports -Wrestrict on std::string concatenations that libstdc++ inlines at -O2 and -O3
# (GCC bug 105651, fixed in 13): every such report is about the library's own code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND KR_WARNINGS -Wno-restrict)
endif()
if(KR_WERROR)
    list(APPEND KR_WARNINGS -Werror)
endif()
# Floating point is computed as written.
set(KR_FP_FLAGS -ffp-contract=off -fno-fast-math)
# Our objects are linked into each program whole and never loaded as shared objects, so nothing can
# interpose a function of ours: the compiler may inline calls within a unit, which -fPIC alone
# forbids for every function with external linkage.
set(KR_CODEGEN_FLAGS -fno-semantic-interposition)

# Fuzzing builds (make fuzz) instrument everything for libFuzzer's coverage; only clang has it.
if(KR_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KR_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(KR_SANITIZE)
    string(REPLACE "," ";" _kr_sanitizers "${KR_SANITIZE}")
    set(KR_SANITIZE_FLAGS -fno-omit-frame-pointer)
    foreach(s IN LISTS _kr_sanitizers)
        list(APPEND KR_SANITIZE_FLAGS -fsanitize=${s})
    endforeach()
    if("undefined" IN_LIST _kr_sanitizers)
        list(APPEND KR_SANITIZE_FLAGS -fno-sanitize-recover=all)
    endif()
    add_compile_options(${KR_SANITIZE_FLAGS})
    add_link_options(${KR_SANITIZE_FLAGS})
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        # -O1 keeps sanitized tests fast enough; the checks do not need -O0.
        add_compile_options(-O1)
    endif()
endif()

# Settings every target of ours gets.
function(_kr_target_defaults target)
    target_compile_options(${target} PRIVATE ${KR_WARNINGS} ${KR_FP_FLAGS} ${KR_CODEGEN_FLAGS})
    target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>"
                                                "$<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>")
endfunction()

# Every target of ours is recorded with its kind, sources, header-only headers and the libraries of
# ours it links, so that the layering check (tools/check_layers.py) can hold each include to them.
function(_kr_record_layer name kind)
    cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;LAYERS" ${ARGN})
    foreach(list SOURCES HEADERS)
        set(files "")
        foreach(file IN LISTS ARG_${list})
            get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
            file(RELATIVE_PATH file "${PROJECT_SOURCE_DIR}" "${file}")
            list(APPEND files "${file}")
        endforeach()
        set(${list} "${files}")
    endforeach()
    set_property(GLOBAL APPEND PROPERTY KR_LAYER_TARGETS ${name})
    set_property(GLOBAL PROPERTY KR_LAYER_${name}_KIND ${kind})
    set_property(GLOBAL PROPERTY KR_LAYER_${name}_SOURCES ${SOURCES})
    set_property(GLOBAL PROPERTY KR_LAYER_${name}_HEADERS ${HEADERS})
    set_property(GLOBAL PROPERTY KR_LAYER_${name}_LAYERS ${ARG_LAYERS})
endfunction()

# Writes the recorded targets to <file> as JSON: {"root": ..., "include_roots": [...], "targets":
# {name: {"kind", "sources", "headers", "layers"}}}, paths relative to the root; the include roots are
# those every target of ours gets, in their order. Then fails the configuration, naming the libraries,
# when some of them link one another in a circle: generating the build over such a cycle would
# otherwise end in an error that names none of them.
function(kr_write_layer_map file)
    get_property(targets GLOBAL PROPERTY KR_LAYER_TARGETS)
    set(entries "")
    foreach(name IN LISTS targets)
        get_property(kind GLOBAL PROPERTY KR_LAYER_${name}_KIND)
        set(entry "\"${name}\": {\"kind\": \"${kind}\"")
        foreach(field SOURCES HEADERS LAYERS)
            get_property(values GLOBAL PROPERTY KR_LAYER_${name}_${field})
            list(TRANSFORM values PREPEND "\"")
            list(TRANSFORM values APPEND "\"")
            list(JOIN values ", " values)
            string(TOLOWER "${field}" key)
            string(APPEND entry ", \"${key}\": [${values}]")
        endforeach()
        list(APPEND entries "${entry}}")
    endforeach()
    list(JOIN entries ",\n  " entries)
    file(WRITE "${file}" "{\"root\": \"${PROJECT_SOURCE_DIR}\", \"include_roots\": [\"${PROJECT_SOURCE_DIR}\", "
                         "\"${PROJECT_BINARY_DIR}/generated\"], \"targets\": {\n  ${entries}\n}}\n")
    if(NOT KR_PYTHON)
        find_program(KR_PYTHON NAMES python3 REQUIRED)
    endif()
    execute_process(COMMAND "${KR_PYTHON}" "${_KR_PROJECT_DIR}/tools/check_layers.py" --cycles "${file}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Libraries of ours link one another in a circle:\n${output}")
    endif()
endfunction()

# kr_library(<name> SOURCES ... [HEADERS ...] [LAYERS <our libraries>...] [LIBS <other libraries>...])
#
# Makes two targets: <name>_objects, an OBJECT library that compiles the sources, and <name>, an
# INTERFACE library that hands those objects to whatever links it, together with the objects of its
# LAYERS. Every object thus reaches each program exactly once and whole, registrars included.
# Link <name>, never <name>_objects. HEADERS names header-only headers of a folder that holds several
# libraries (a header with a source beside it, or in a folder of one library, needs no naming).
function(kr_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;LAYERS;LIBS;PRIVATE_LIBS" ${ARGN})
    _kr_record_layer(${name} library SOURCES ${ARG_SOURCES} HEADERS ${ARG_HEADERS} LAYERS ${ARG_LAYERS})
    add_library(${name}_objects OBJECT ${ARG_SOURCES})
    _kr_target_defaults(${name}_objects)
    add_library(${name} INTERFACE)
    target_sources(${name} INTERFACE "$<TARGET_OBJECTS:${name}_objects>")
    target_include_directories(${name} INTERFACE "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>"
                                                 "$<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>")
    target_link_libraries(${name}_objects PUBLIC ${ARG_LAYERS} ${ARG_LIBS})
    target_link_libraries(${name} INTERFACE ${ARG_LAYERS} ${ARG_LIBS})
    if(ARG_PRIVATE_LIBS)
        target_link_libraries(${name}_objects PRIVATE ${ARG_PRIVATE_LIBS})
        target_link_libraries(${name} INTERFACE "$<LINK_ONLY:${ARG_PRIVATE_LIBS}>")
    endif()
endfunction()

# kr_executable(<name> SOURCES ... [LAYERS ...] [LIBS ...])
function(kr_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LAYERS;LIBS" ${ARGN})
    _kr_record_layer(${name} program SOURCES ${ARG_SOURCES} LAYERS ${ARG_LAYERS})
    add_executable(${name} ${ARG_SOURCES})
    _kr_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LAYERS} ${ARG_LIBS})
endfunction()

# kr_test(<name> [THREADED] SOURCES ... [LAYERS ...] [LIBS ...])
# A GoogleTest executable under bin/tests; each test case becomes one CTest test. THREADED tests carry
# the label "tsan" and belong to the target kr_threaded_tests, which the ThreadSanitizer build makes.
function(kr_test name)
    cmake_parse_arguments(ARG "THREADED" "" "SOURCES;LAYERS;LIBS" ${ARGN})
    kr_executable(${name} SOURCES ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/tests/support/LeakCheckBeforeExit.cpp"
                  LAYERS ${ARG_LAYERS} kr_test_support
                  LIBS GTest::gmock GTest::gtest GTest::gtest_main ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin/tests")
    set(_kr_test_properties "")
    if(ARG_THREADED)
        set(_kr_test_properties PROPERTIES LABELS tsan)
        if(KR_SANITIZE MATCHES "thread")
            list(APPEND _kr_test_properties ENVIRONMENT
                 "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
        endif()
        add_dependencies(kr_threaded_tests ${name})
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY "${PROJECT_BINARY_DIR}" ${_kr_test_properties})
endfunction()

# kr_interpreted_tests(<test target> [FILTER <gtest filter>])
# The target's test cases (those the filter picks) once more as CTest tests "Interpreted.<case>", with
# KR_TEST_TRACE_COMPILER=off in their environment: the script fixtures then turn the VM's trace
# compiler off, and the bindings read fields as on a machine without one.
function(kr_interpreted_tests name)
    cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
    set(_kr_filter "")
    if(ARG_FILTER)
        set(_kr_filter TEST_FILTER "${ARG_FILTER}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "Interpreted."
                         ${_kr_filter} WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
                         PROPERTIES ENVIRONMENT KR_TEST_TRACE_COMPILER=off)
endfunction()

# kr_benchmark(<name> SOURCES ... [LAYERS ...] [LIBS ...])
function(kr_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LAYERS;LIBS" ${ARGN})
    kr_executable(${name} SOURCES ${ARG_SOURCES} LAYERS ${ARG_LAYERS}
                  LIBS benchmark::benchmark benchmark::benchmark_main ${ARG_LIBS})
    add_dependencies(kr_benchmarks ${name})
endfunction()

# kr_fuzzer(<name> SOURCES ... [LAYERS ...] [LIBS ...])
# A libFuzzer target: its sources define LLVMFuzzerTestOneInput. In a fuzzing build (KR_FUZZ) it links
# libFuzzer and belongs to the target kr_fuzzers; in every other build it links a small driver that
# feeds it each file of its corpus, tests/fuzz/corpus/<name>/ (seeds and every input that once crashed
# it), and CTest runs that as the test Fuzz.<name>.
function(kr_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LAYERS;LIBS" ${ARGN})
    if(KR_FUZZ)
        kr_executable(${name} SOURCES ${ARG_SOURCES} LAYERS ${ARG_LAYERS} LIBS ${ARG_LIBS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        add_dependencies(kr_fuzzers ${name})
    else()
        kr_executable(${name} SOURCES ${ARG_SOURCES} "${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzDriver.cpp"
                      LAYERS ${ARG_LAYERS} LIBS ${ARG_LIBS})
        add_test(NAME Fuzz.${name} COMMAND ${name} "${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name}")
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin/fuzz")
endfunction()
