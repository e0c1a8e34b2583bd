// rotation_report_fuzz.cpp: any 272-byte rotation block gives a schedule of 16 lines or the invalid-rotation message.
#include "dosapi/dosapi.h"
#include "dosapi/test_machine/machine.h"
#include "rotation/rotation_schedule.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

const std::string open_failed = "\r\n\r\nUnable to open ORVK.TDX in the current directory!\r\n";
const std::string no_rotation = "\r\n\r\nORVK.TDX does not hold a valid tape rotation!\r\n";
const char letter_table[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The banner, as Wendok writes it before the open fails.
std::string banner(void)
{
    machine_reset();
    run_report();
    std::string output = machine_output();
    if (output.size() < open_failed.size() || output.compare(output.size() - open_failed.size(), std::string::npos,
                                                            open_failed) != 0)
        abort();
    return output.substr(0, output.size() - open_failed.size());
}

int16_t field(const uint8_t *block, size_t at)
{
    return (int16_t)(block[at] | block[at + 1] << 8);
}

// Text as the writer puts it out, each newline as CR LF.
std::string as_written(const std::string &text)
{
    machine_reset();
    write_text("%s", text.c_str());
    return machine_output();
}

// Takes `expected` from the front of `rest`, or aborts.
void take(std::string &rest, const std::string &expected)
{
    if (rest.compare(0, expected.size(), expected) != 0)
        abort();
    rest.erase(0, expected.size());
}

// Takes one set letter from the front of `rest`: a letter of one of the
// rotation's sets, never anything outside the table.
void take_letter(std::string &rest, const std::string &set_letters)
{
    if (rest.empty() || set_letters.find(rest[0]) == std::string::npos)
        abort();
    rest.erase(0, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string before = banner();
    uint8_t block[272] = {};
    memcpy(block, data, size < sizeof block ? size : sizeof block);
    std::string file(518, '\xa5');
    file.append((const char *)block, sizeof block);

    machine_reset();
    machine_add_file("ORVK.TDX", file);
    int status = run_report();
    std::string rest = machine_output();
    take(rest, before);

    int16_t set_count = field(block, 144), first = field(block, 146);
    if (set_count < 1 || set_count > 9 || first < set_count - 1 || first > 26) {
        if (rest != no_rotation || status != 1)
            abort();
        return 0;
    }
    std::string set_letters;
    for (int set = 0; set < set_count; set++)
        set_letters += letter_table[first - set];
    std::string name = as_written(std::string((const char *)block + 222, strnlen((const char *)block + 222, 50)));
    take(rest, "\r\n\r\nCurrently using tape set " + name + "_");
    take_letter(rest, set_letters);
    take(rest, "\r\n\r\nThe next 14 tape sets to be rotated in will be:\r\n");
    for (int line = 0; line < 14; line++) {
        take(rest, name + "_");
        take_letter(rest, set_letters);
        take(rest, "\r\n");
    }
    if (!rest.empty() || status != 0)
        abort();
    return 0;
}
