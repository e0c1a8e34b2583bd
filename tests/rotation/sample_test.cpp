// sample_test.cpp: the sample database under examples/ is what its script writes, and the README's Wendok examples give what they show.
#include "tests/support/process.h"
#include "tests/support/trees.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>

namespace {

// Runs programs as child processes and compares what they write with material kept in the source
// tree. One test rebuilds the sample database in a temporary directory and checks it byte for byte
// against the stored copy. The other gets its commands and expected output from wendok_examples,
// so editing that README section changes what is tested.
const std::string source = SOURCE_DIR;

TEST(sample_database, is_what_its_script_writes)
{
    std::string directory = make_temp_tree();
    std::string made = directory + "/ORVK.TDX";
    process_result result =
        run_process({"/bin/sh", source + "/examples/make_sample.sh", made}, {"PATH=/usr/bin:/bin"}, "");
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.status, 0);
    // Read before remove_tree deletes the file.
    std::string bytes = file_bytes(made);
    remove_tree(directory);
    EXPECT_EQ(bytes.size(), 790u);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing both binary files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(bytes == file_bytes(source + "/examples/ORVK.TDX")) << "examples/ORVK.TDX differs from what "
                                                                       "examples/make_sample.sh writes";
}

// One example of the README: `$ build/wendok ARGUMENTS`, perhaps through
// `| tr -d '\r'`, and the indented lines that follow it up to the next text.
struct readme_example {
    std::string command;
    std::vector<std::string> arguments;
    bool without_cr = false;
    std::string output;
};

std::vector<readme_example> wendok_examples(void)
{
    std::string readme = file_bytes(source + "/README.md");
    // The search for the end starts one past the section's own heading, which would otherwise
    // match at once; if no heading follows, end is npos and substr takes the rest.
    size_t start = readme.find("\n## Wendok\n"), end = readme.find("\n## ", start + 1);
    std::istringstream section(readme.substr(start, end - start));
    std::vector<readme_example> examples;
    const std::string prompt = "    $ build/wendok";
    bool in_example = false;
    std::string blank_lines;
    for (std::string line; std::getline(section, line);) {
        if (line.compare(0, prompt.size(), prompt) == 0) {
            readme_example example;
            example.command = line.substr(6);
            std::istringstream words(line.substr(prompt.size()));
            for (std::string word; words >> word && word != "|";)
                example.arguments.push_back(word);
            // The word loop has consumed the bar, so rest begins with the space before tr; without
            // a pipe it stays empty.
            std::string rest;
            std::getline(words, rest);
            example.without_cr = rest == " tr -d '\\r'";
            EXPECT_TRUE(rest.empty() || example.without_cr) << "a pipe this test cannot follow: " << line;
            examples.push_back(example);
            in_example = true;
            blank_lines.clear();
        } else if (in_example && line.empty()) {
            // Held back until another indented line follows, so blank lines inside the output
            // count and those after it do not.
            blank_lines += "\n";
        } else if (in_example && line.compare(0, 4, "    ") == 0) {
            examples.back().output += blank_lines + line.substr(4) + "\n";
            blank_lines.clear();
        } else {
            in_example = false;
        }
    }
    return examples;
}

// The examples as they stand, run from the top of the source tree.
TEST(wendok_readme, examples_give_what_they_show)
{
    std::vector<readme_example> examples = wendok_examples();
    // Without this count, a README in which no prompt is found would pass with nothing run.
    ASSERT_EQ(examples.size(), 2u);
    for (const readme_example &example : examples) {
        SCOPED_TRACE(example.command);
        std::vector<std::string> command{WENDOK_PATH};
        command.insert(command.end(), example.arguments.begin(), example.arguments.end());
        process_setup setup;
        setup.directory = source;
        process_result result = run_process(command, {}, "", setup);
        std::string output = result.output;
        if (example.without_cr)
            output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
        EXPECT_EQ(output, example.output);
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(result.status, 0);
    }
}

}  // namespace
