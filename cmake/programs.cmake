# add_program: one program from one source, as a library of its logic, a host executable and a .COM.
#
# add_program(LIBRARY <library> SOURCES <logic>... [HOST_SOURCES <logic>...]
#             [DOS_SOURCES <logic>...] HOST <executable> <entry>... DOS <NAME> <entry>)
# makes the library of the program's logic (the tests link it to the
# in-memory machine), the executable with the host's command line (its
# entry and the files that go with it) on the host backend, and
# build/dos/NAME.COM from the same logic with the DOS entry, which gets no
# command line. HOST_SOURCES are logic the DOS program
# does without, and DOS_SOURCES what it links in their place (the same
# functions, doing nothing), so that the .COM grows by no more than the calls.
#
# The host backend is OSTREL_HOST_BACKEND: any library that defines what
# dosapi.h and host.h declare (dosapi/backends.md).
set(OSTREL_HOST_BACKEND dosapi_linux CACHE STRING "the backend the host executables link: dosapi.h and host.h")

function(add_program)
    cmake_parse_arguments(PARSE_ARGV 0 program "" "LIBRARY" "SOURCES;HOST_SOURCES;DOS_SOURCES;HOST;DOS")
    add_library(${program_LIBRARY} STATIC ${program_SOURCES} ${program_HOST_SOURCES})
    target_link_libraries(${program_LIBRARY} PUBLIC source_root PRIVATE program_code_flags)

    list(GET program_HOST 0 executable)
    list(SUBLIST program_HOST 1 -1 host_entry)
    add_executable(${executable} ${host_entry})
    target_link_libraries(${executable} PRIVATE program_code_flags ${program_LIBRARY} ${OSTREL_HOST_BACKEND})

    list(GET program_DOS 0 com_name)
    list(GET program_DOS 1 dos_entry)
    add_com_program(${com_name} ${CMAKE_BINARY_DIR}/dos ${dos_entry} ${program_SOURCES} ${program_DOS_SOURCES})
endfunction()
