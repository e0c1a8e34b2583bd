// case_name.h: the name GoogleTest gives each case of a table: the name its row carries.
#ifndef TESTS_SUPPORT_CASE_NAME_H
#define TESTS_SUPPORT_CASE_NAME_H

#include <gtest/gtest.h>

#include <string>

// As the last argument of INSTANTIATE_TEST_SUITE_P: case_name().
struct case_name {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        return info.param.name;
    }
};

#endif
