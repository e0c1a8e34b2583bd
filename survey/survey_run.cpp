// survey_run.cpp: Ostrel's main loop and the fixed parts of its report screen.
#include "survey/survey_run.h"

#include "survey/age_buckets.h"
#include "survey/directory_walk.h"
#include "survey/report_screen.h"

static int16_t volumes_scanned;
static uint16_t saved_drive;
static int survey_status;

// One whole key: an extended key's second code is read with its leading 0,
// so a cursor or function key never reaches the next read as a letter.
static uint8_t read_whole_key(void)
{
    uint8_t key = read_key();
    if (key == 0)
        read_key();
    return key;
}

void start_survey(void)
{
    volumes_scanned = 0;
    survey_status = survey_complete;
    saved_drive = current_drive();
    build_bucket_table(current_time());
    clear_screen();
    set_cursor(title_row, 1);
    write_text("Ostrel, version 1.0    How much data of each age your drives hold.\n");
    set_cursor(heading_row, 1);
    write_text("Date range        Ending  Total Megabytes\n");
    for (int16_t i = 0; i < dated_bucket_count; i++) {
        set_cursor((int16_t)(first_bucket_row + i), 1);
        write_text("                %2d/%2d/%02d", bucket_table[i].month, bucket_table[i].day,
                   bucket_table[i].year % 100);
    }
    // The oldest row's label stands apart from the dated ones.
    for (int16_t i = 0; i < bucket_count; i++) {
        set_cursor((int16_t)(first_bucket_row + i), 1);
        write_text(i < dated_bucket_count ? "%s" : "   %s", bucket_labels[i]);
    }
    set_cursor(total_row, 1);
    write_text("    Total amount of data");
    set_cursor(volumes_row, 1);
    write_text("Volumes scanned: ");
}

uint16_t prompt_for_drive(void)
{
    set_cursor(prompt_row, 1);
    write_text("Enter the drive letter of the next volume to be scanned, or ESC to end. ");
    uint8_t key = read_whole_key();
    set_cursor(prompt_row, 1);
    write_text("%56s%18s", "", "");
    if (key >= 'A' && key <= 'Z')
        key = (uint8_t)(key + 32);
    return key >= 'a' && key <= 'z' ? (uint16_t)(key - 96) : 0;
}

// A message on row 25 until any key; `erase` blanks exactly its width, since
// text reaching column 80 of the last row would scroll the report. Returns
// 0, the message left standing, when `keep_at_end` and the keys have ended:
// nobody is there to read it but whoever reads the report.
static int pause_with_message(const char *message, const char *erase, char letter, int keep_at_end)
{
    set_cursor(message_row, 1);
    write_text(message, letter);
    read_whole_key();
    if (keep_at_end && keys_ended())
        return 0;
    set_cursor(message_row, 1);
    write_text(erase, "");
    return 1;
}

int scan_volume(uint16_t drive)
{
    char letter = (char)(64 + drive);
    select_drive(drive);
    if (current_drive() != drive)
        return pause_with_message("Drive %c is not valid, press any key to continue.", "%49s", letter, 0);
    set_cursor(volumes_row, (int16_t)(volumes_column + 2 * volumes_scanned));
    write_text("%c%c", volumes_scanned == 0 ? ' ' : ',', letter);
    volumes_scanned++;
    set_cursor(prompt_row, 1);
    write_text("Scanning volume %c.", letter);
    walk_result walked = walk_directory("\\");
    set_cursor(prompt_row, 1);
    write_text("%19s", "");
    if (walked != walk_complete)
        survey_status = survey_incomplete;
    if (walked == walk_out_of_memory)
        return pause_with_message("Drive %c could not be surveyed completely: out of memory, press any key.",
                                  "%71s", letter, 1);
    return 1;
}

void end_survey(void)
{
    select_drive(saved_drive);
    set_cursor(end_row, 1);
}

int run_survey(void)
{
    start_survey();
    for (uint16_t drive = prompt_for_drive(); drive != 0 && scan_volume(drive); drive = prompt_for_drive())
        ;
    end_survey();
    return survey_status;
}
