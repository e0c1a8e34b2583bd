// key_decoder_fuzz.cpp: any bytes a terminal sends, in any bursts, decode to DOS codes with none lost.
#include "dosapi/linux/keys.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

// The input: a burst length byte, a pause mask byte, then the bytes typed.
// The bytes arrive in bursts of 1-16; after burst k comes a pause longer
// than the reader waits for the rest of a sequence when bit k % 8 of the
// mask is set, else the next burst follows at once.
namespace {

// A byte no sequence holds, which must come out as a key of its own.
bool never_in_a_sequence(uint8_t byte)
{
    return (byte < 0x20 && byte != 27) || byte >= 0x7f;
}

// decode_key on a copy of exactly the bytes waiting, so reading past them is caught.
key_decoding decode_exactly(const std::vector<uint8_t> &waiting, bool more_may_follow)
{
    uint8_t *bytes = (uint8_t *)malloc(waiting.size() + (waiting.empty() ? 1 : 0));
    memcpy(bytes, waiting.data(), waiting.size());
    key_decoding key = decode_key(bytes, waiting.size(), more_may_follow);
    free(bytes);
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    size_t burst = 1 + data[0] % 16;
    uint8_t pauses = data[1];
    const uint8_t *typed = data + 2;
    size_t typed_count = size - 2;

    std::vector<uint8_t> waiting, kept_in, kept_out, plain_out;
    bool any_escape = memchr(typed, 27, typed_count) != 0;
    for (size_t i = 0; i < typed_count; i++)
        if (never_in_a_sequence(typed[i]))
            kept_in.push_back(typed[i]);

    size_t decoded = 0;
    for (size_t start = 0, k = 0; start < typed_count; start += burst, k++) {
        size_t end = start + burst < typed_count ? start + burst : typed_count;
        waiting.insert(waiting.end(), typed + start, typed + end);
        bool pause_follows = end == typed_count || (pauses >> (k % 8)) & 1;
        while (!waiting.empty()) {
            key_decoding key = decode_exactly(waiting, true);
            if (key.used == 0) {
                // Only an ESC can begin a longer key, and never a longer one than the limit.
                if (waiting[0] != 27 || waiting.size() >= key_sequence_max)
                    abort();
                if (!pause_follows)
                    break;
                key = decode_exactly(waiting, false);
                if (key.used == 0)
                    abort();  // with nothing more to come, every call takes a byte: no hang
            }
            if (key.used > waiting.size() || key.used > key_sequence_max || key.count < 0 || key.count > 2)
                abort();
            if (key.count == 1 && (key.used != 1 || key.codes[0] != waiting[0]))
                abort();  // a one-code key is the byte itself
            if (key.count == 2 && (key.codes[0] != 0 || key.codes[1] == 0 || waiting[0] != 27))
                abort();  // an extended key is 0 and a scan code, from a sequence
            if (key.count == 1) {
                plain_out.push_back(key.codes[0]);
                if (never_in_a_sequence(key.codes[0]))
                    kept_out.push_back(key.codes[0]);
            }
            decoded += key.used;
            waiting.erase(waiting.begin(), waiting.begin() + (ptrdiff_t)key.used);
        }
    }
    if (decoded != typed_count || kept_out != kept_in)
        abort();
    if (!any_escape && plain_out != std::vector<uint8_t>(typed, typed + typed_count))
        abort();
    return 0;
}
