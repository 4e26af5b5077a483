// One game with its data tables filled, shared by the tests of a suite:
// filling them is the costly part, and no test changes them.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"

namespace vmtest {

class FilledTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempGameDir>();
        run_ = std::make_unique<vmtest::Run>(dir_->path());
        run_->game().メインデータ展開();
    }
    static void TearDownTestSuite() {
        run_.reset();
        dir_.reset();
    }
    static vm::Game& g() { return run_->game(); }

private:
    static inline std::unique_ptr<TempGameDir> dir_;
    static inline std::unique_ptr<vmtest::Run> run_;
};

}  // namespace vmtest
