# make_readme.cmake: README.TXT of the floppy from its template, with each program's size and CR LF line ends.
file(SIZE ${OSTREL} OSTREL_SIZE)
file(SIZE ${WENDOK} WENDOK_SIZE)
file(READ ${TEMPLATE} text)
string(CONFIGURE "${text}" text @ONLY)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
