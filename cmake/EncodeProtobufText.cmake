# Run by kr_encode_protobuf_text (KrProtobufText.cmake): PROTOC, ROOT, SCHEMA, TYPE, INPUT and OUTPUT.
# protoc reads the text on its standard input and writes the encoding on its standard output; the
# output appears only once protoc has succeeded.
get_filename_component(_directory "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_directory}")
execute_process(
    COMMAND "${PROTOC}" "--proto_path=${ROOT}" "--encode=${TYPE}" "${SCHEMA}"
    WORKING_DIRECTORY "${ROOT}"
    INPUT_FILE "${INPUT}"
    OUTPUT_FILE "${OUTPUT}.part"
    ERROR_VARIABLE _errors
    RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
    file(REMOVE "${OUTPUT}.part")
    message(FATAL_ERROR "protoc refused ${INPUT} as ${TYPE}:\n${_errors}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
