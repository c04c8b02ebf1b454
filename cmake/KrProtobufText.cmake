# Files authored as protobuf text and encoded by the build, so that only the text is kept in the tree.
#
# kr_encode_protobuf_text(OUTPUT <file> TYPE <full message type> SCHEMA <schema name> SOURCE <text file>)
# writes <file> as `protoc --encode=<type>` writes the text: the schema is one of
# engine/serialization/protobuf/ ("pyro"), whose imports protoc finds from the repository root. A text
# that protoc refuses fails the build with protoc's message and leaves no output.

function(kr_encode_protobuf_text)
    # The script beside this file; a variable set at its inclusion would not reach other folders.
    set(script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EncodeProtobufText.cmake")
    cmake_parse_arguments(ARG "" "OUTPUT;TYPE;SCHEMA;SOURCE" "" ${ARGN})
    get_filename_component(source "${ARG_SOURCE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(schema "engine/serialization/protobuf/${ARG_SCHEMA}.proto")
    file(GLOB schemas CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/engine/serialization/protobuf/*.proto")
    add_custom_command(
        OUTPUT "${ARG_OUTPUT}"
        COMMAND "${CMAKE_COMMAND}" "-DPROTOC=$<TARGET_FILE:protobuf::protoc>" "-DROOT=${PROJECT_SOURCE_DIR}"
                "-DSCHEMA=${schema}" "-DTYPE=${ARG_TYPE}" "-DINPUT=${source}" "-DOUTPUT=${ARG_OUTPUT}"
                -P "${script}"
        DEPENDS "${source}" ${schemas} "${script}" protobuf::protoc
        COMMENT "Encoding ${ARG_SOURCE}"
        VERBATIM)
endfunction()
