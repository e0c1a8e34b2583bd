#!/bin/sh
# make_sample.sh: writes the sample rotation database ORVK.TDX field by field, to the file named or beside this script.
# Wendok reads 272 bytes from offset 518 and takes four little-endian fields
# from them; every other byte of the 790 is left zero, as nothing reads it.
set -eu
out=${1:-$(dirname "$0")/ORVK.TDX}

zeros() {
    head -c "$1" /dev/zero
}

# A 16-bit field, low byte first, written as two octal escapes.
field16() {
    printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $(($1 >> 8)))"
}

{
    zeros 662       # 0-661: the rest of the database
    field16 4       # 662: set_count: four tape sets
    field16 4       # 664: first_set_letter: set 1 is D, the 4th letter; sets 2-4 are C, B, A
    zeros 10        # 666-675
    field16 12      # 676: rotation_counter: 12, whose lowest 1 is bit 2, so set 3 (B) is in use
    zeros 62        # 678-739
    printf SRV1     # 740: set_base_name, 50 bytes ending at the first NUL
    zeros 46        # 744-789: that NUL and the rest of the field
} >"$out"
