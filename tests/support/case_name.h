// case_name.h: the name GoogleTest gives each case of a table, and shows it by: the name its row carries.
#ifndef TESTS_SUPPORT_CASE_NAME_H
#define TESTS_SUPPORT_CASE_NAME_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// As the last argument of INSTANTIATE_TEST_SUITE_P: case_name().
struct case_name {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        return info.param.name;
    }
};

// A row, as GoogleTest shows the case of a failure: its name instead of
// its bytes. GoogleTest looks for it in the row's own namespace only, so a
// table in an unnamed namespace declares `using ::operator<<;` there.
template <class Row>
auto operator<<(std::ostream &out, const Row &row) -> decltype(out << row.name)
{
    return out << row.name;
}

#endif
