# Fails when a library folder includes a header of a folder above it: the libraries below the
# window (link, capture, measure, export, recording, screen, spectrum, resources,
# scopeview) never reach up into app/.
file(GLOB app_headers RELATIVE ${SOURCE_DIR}/app ${SOURCE_DIR}/app/*.h)
set(faults "")
foreach(folder link capture measure export recording screen spectrum resources scopeview)
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp
         ${SOURCE_DIR}/${folder}/*.txt ${SOURCE_DIR}/${folder}/*.cmake)
    foreach(source ${sources})
        file(STRINGS ${source} lines REGEX "#include \"|/app")
        foreach(line ${lines})
            foreach(header ${app_headers})
                if(line MATCHES "#include \"${header}\"" OR line MATCHES "SOURCE_DIR}/app")
                    list(APPEND faults "${source}: ${line}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES faults)
if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "library folders reach into app/:\n${text}")
endif()
