// text_screen_fuzz.cpp: the programs' formats with any values, and any cursor moves, keep the screen 80x25.
#include "dosapi/dosapi.h"
#include "dosapi/test_machine/machine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <stdlib.h>

#include <string>

// The input picks calls one after another: clear the screen, place the
// cursor anywhere an int16_t reaches, or write one of the programs' formats
// with values of any size and strings of any bytes. After each call the
// cursor is on the screen; a write outside the cells is caught by the
// address checks.
namespace {

struct format {
    const char *text;
    const char *values;  // d int, l long, c char, s string
};

const format formats[] = {
    {"Ostrel, version 1.0    How much data of each age your drives hold.\n", ""},
    {"                %2d/%2d/%02d", "ddd"},
    {"%s", "s"},
    {"%19s", "s"},
    {"%49s", "s"},
    {"%56s%18s", "ss"},
    {"%c%c", "cc"},
    {"Scanning volume %c.", "c"},
    {"Drive %c is not valid, press any key to continue.", "c"},
    {"    %3ld.%03ld", "ll"},
    {"%3ld", "l"},
    {",%03ld", "l"},
    {".%03ld", "l"},
    {"\n\nCurrently using tape set %s_%c\n", "sc"},
    {"%s_%c\n", "sc"},
    {"\nThe next 14 tape sets to be rotated in will be:\n", ""},
};

void write_one(FuzzedDataProvider &in)
{
    const format &f = in.PickValueInArray(formats);
    std::string values = f.values;
    if (values.empty()) {
        write_text(f.text);
    } else if (values == "ddd") {
        int a = in.ConsumeIntegral<int>(), b = in.ConsumeIntegral<int>(), c = in.ConsumeIntegral<int>();
        write_text(f.text, a, b, c);
    } else if (values == "l") {
        write_text(f.text, in.ConsumeIntegral<long>());
    } else if (values == "ll") {
        long a = in.ConsumeIntegral<long>(), b = in.ConsumeIntegral<long>();
        write_text(f.text, a, b);
    } else if (values == "c") {
        write_text(f.text, (int)in.ConsumeIntegral<char>());
    } else if (values == "cc") {
        int a = in.ConsumeIntegral<char>(), b = in.ConsumeIntegral<char>();
        write_text(f.text, a, b);
    } else if (values == "s") {
        write_text(f.text, in.ConsumeRandomLengthString(300).c_str());
    } else if (values == "ss") {
        std::string a = in.ConsumeRandomLengthString(300), b = in.ConsumeRandomLengthString(300);
        write_text(f.text, a.c_str(), b.c_str());
    } else if (values == "sc") {
        std::string a = in.ConsumeRandomLengthString(300);
        write_text(f.text, a.c_str(), (int)in.ConsumeIntegral<char>());
    } else {
        abort();  // a format above with values this does not give
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    machine_reset();
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            clear_screen();
            break;
        case 1: {
            int16_t row = in.ConsumeIntegral<int16_t>();
            set_cursor(row, in.ConsumeIntegral<int16_t>());
            break;
        }
        default:
            write_one(in);
            break;
        }
        int row = machine_cursor_row(), column = machine_cursor_column();
        if (row < 1 || row > 25 || column < 1 || column > 80)
            abort();
    }
    return 0;
}
