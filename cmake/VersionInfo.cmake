# The version data of both programs: the one place they are written down. The project's
# version (and with it the package's) is the client's; the software-centre data names the
# client's release with its date.
set(PELORIN_CLIENT_VERSION 1.1.0.9)
set(PELORIN_CLIENT_PRODUCT_VERSION 1.10)
set(PELORIN_CLIENT_RELEASE_DATE 2026-12-12)
set(PELORIN_NEWS_VERSION 1.0.0.3)
set(PELORIN_NEWS_PRODUCT_VERSION 1.0.0.0)
set(PELORIN_COMPANY_NAME "Pelorin Developers")
set(PELORIN_LEGAL_COPYRIGHT "Copyright (C) 2026 Pelorin Developers")

# Gives a program its version table: a compiled-in table read through GetVersionValue
# everywhere, and on Windows also the version resource. Given a library, the library carries
# the table, and every program that links it gets the resource.
#
# pelorin_version_info(<target>
#     FILE_VERSION <a.b.c.d> PRODUCT_VERSION <text> INTERNAL_NAME <text> ORIGINAL_FILENAME <text>
#     FILE_DESCRIPTION <text> PRODUCT_NAME <text> COMMENTS <text> LEGAL_TRADEMARKS <text>
#     [COMPANY_NAME <text>] [LEGAL_COPYRIGHT <text>])
function(pelorin_version_info target)
    set(one FILE_VERSION PRODUCT_VERSION INTERNAL_NAME ORIGINAL_FILENAME FILE_DESCRIPTION PRODUCT_NAME COMMENTS
        COMPANY_NAME LEGAL_COPYRIGHT LEGAL_TRADEMARKS)
    cmake_parse_arguments(V "" "${one}" "" ${ARGN})
    if(NOT V_COMPANY_NAME)
        set(V_COMPANY_NAME "${PELORIN_COMPANY_NAME}")
    endif()
    if(NOT V_LEGAL_COPYRIGHT)
        set(V_LEGAL_COPYRIGHT "${PELORIN_LEGAL_COPYRIGHT}")
    endif()
    string(REPLACE "." "," V_FILE_VERSION_COMMAS "${V_FILE_VERSION}")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/ProgramVersion.cpp.in ${out} @ONLY)
    target_sources(${target} PRIVATE ${out})
    if(WIN32)
        set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
        configure_file(${PROJECT_SOURCE_DIR}/cmake/ProgramVersion.rc.in ${rc} @ONLY)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE ${rc})
        else()
            # A resource inside a library never reaches a program: each linking one compiles it.
            target_sources(${target} INTERFACE ${rc})
        endif()
    endif()
endfunction()
