# Build-time script: writes the SHA-256 digests of the placeholder images FOLDER/<id>.bin (IDS,
# comma-separated) into TEMPLATE's table, as OUTPUT. The file is rewritten only when it changes.
string(REPLACE "," ";" ids "${IDS}")
set(rows "")
foreach(id IN LISTS ids)
    file(SHA256 "${FOLDER}/${id}.bin" hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${hex}")
    string(STRIP "${bytes}" bytes)
    string(APPEND rows "    {${id}, {{${bytes}}}},\n")
endforeach()
set(FERD_PLACEHOLDER_DIGEST_ROWS "${rows}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
