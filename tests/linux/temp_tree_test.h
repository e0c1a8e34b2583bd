// temp_tree_test.h: the fixtures of the table tests whose every case builds its own tree in a fresh temporary directory.
#ifndef TESTS_LINUX_TEMP_TREE_TEST_H
#define TESTS_LINUX_TEMP_TREE_TEST_H

#include "tests/support/trees.h"

#include <gtest/gtest.h>

#include <string>

// `remove` takes the tree away after the case, with whatever a case may
// have mounted inside it.
template <class Case, void (*remove)(const std::string &) = remove_tree>
class temp_tree_test : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { tree = make_temp_tree(); }
    void TearDown() override { remove(tree); }
    std::string tree;
};

#endif
