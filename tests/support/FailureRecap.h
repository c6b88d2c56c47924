#pragma once

// Repeats every failed check at the very end of a test program's output: the end-to-end
// programs print a great deal, and a log that keeps only its head and tail would otherwise lose
// the line that says what went wrong.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vqx::test {

class FailureRecap : public ::testing::EmptyTestEventListener {
public:
    // Installs the recap on the test program's listeners (which own it).
    static void install() {
        ::testing::UnitTest::GetInstance()->listeners().Append(new FailureRecap);
    }

private:
    // The test's name is taken when it starts: a result is reported while the framework holds
    // the lock that current_test_info() takes, so asking it there would wait for ever.
    void OnTestStart(const ::testing::TestInfo& test) override {
        test_ = std::string(test.test_suite_name()) + "." + test.name();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { test_.clear(); }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed())
            return;
        std::string line = test_;
        line += std::string(" at ") + (result.file_name() ? result.file_name() : "?") + ":" +
                std::to_string(result.line_number()) + ": " + result.summary();
        constexpr std::size_t kMost = 1500;
        if (line.size() > kMost)
            line = line.substr(0, kMost) + " [...]";
        failures_.push_back(std::move(line));
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (failures_.empty())
            return;
        std::fprintf(stdout, "\nFailed checks, repeated:\n");
        for (const std::string& f : failures_)
            std::fprintf(stdout, "  %s\n", f.c_str());
        std::fflush(stdout);
    }

    std::string test_;
    std::vector<std::string> failures_;
};

} // namespace vqx::test
