// json_paths.h: a path as Ostrel's JSON gives it back, exact even where it is not UTF-8.
#ifndef TESTS_LINUX_JSON_PATHS_H
#define TESTS_LINUX_JSON_PATHS_H

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

// Where the text of `field` is not exact (a name that is not UTF-8), the
// bytes of its field of the same name and "_bytes", as lowercase hex.
inline std::string exact_path(const nlohmann::json &object, const std::string &field)
{
    if (!object.contains(field + "_bytes"))
        return object[field].get<std::string>();
    std::string hex = object[field + "_bytes"].get<std::string>(), bytes;
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    EXPECT_EQ(hex.size() % 2, 0u) << hex;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += (char)std::stoi(hex.substr(at, 2), nullptr, 16);
    return bytes;
}

#endif
