# floppy.cmake: `make dos`: both .COM files, their README.TXT and the 1.44 MB floppy image that holds all three.
set(dos_directory ${CMAKE_BINARY_DIR}/dos)
set(dos_readme ${dos_directory}/README.TXT)
set(dos_image ${dos_directory}/ostrel.img)
add_custom_command(OUTPUT ${dos_readme}
    COMMAND ${CMAKE_COMMAND} -DOSTREL=${dos_directory}/OSTREL.COM -DWENDOK=${dos_directory}/WENDOK.COM
            -DTEMPLATE=${CMAKE_CURRENT_LIST_DIR}/README.TXT.in -DOUTPUT=${dos_readme}
            -P ${CMAKE_CURRENT_LIST_DIR}/make_readme.cmake
    DEPENDS ${dos_directory}/OSTREL.COM ${dos_directory}/WENDOK.COM ${CMAKE_CURRENT_LIST_DIR}/README.TXT.in
            ${CMAKE_CURRENT_LIST_DIR}/make_readme.cmake
    VERBATIM)

# mtools from Debian makes the FAT image; without it the image is left out
# of the build, and `make dos` says what is missing.
find_program(MFORMAT mformat)
find_program(MCOPY mcopy)
if(MFORMAT AND MCOPY)
    add_custom_command(OUTPUT ${dos_image}
        COMMAND ${CMAKE_COMMAND} -E rm -f ${dos_image}
        COMMAND ${CMAKE_COMMAND} -E env MTOOLS_SKIP_CHECK=1 ${MFORMAT} -i ${dos_image} -C -f 1440 -v OSTREL ::
        COMMAND ${CMAKE_COMMAND} -E env MTOOLS_SKIP_CHECK=1 ${MCOPY} -i ${dos_image}
                ${dos_directory}/OSTREL.COM ${dos_directory}/WENDOK.COM ${dos_readme} ::
        DEPENDS ${dos_directory}/OSTREL.COM ${dos_directory}/WENDOK.COM ${dos_readme}
        COMMENT "Making the floppy image dos/ostrel.img"
        VERBATIM)
    add_custom_target(dos ALL DEPENDS ${dos_image} ${dos_readme} OSTREL_com WENDOK_com)
else()
    message(STATUS "mtools not found: make dos cannot make the floppy image")
    add_custom_target(dos DEPENDS ${dos_readme} OSTREL_com WENDOK_com
        COMMAND ${CMAKE_COMMAND} -E echo "the floppy image needs mtools (mformat, mcopy)"
        COMMAND ${CMAKE_COMMAND} -E false)
endif()
