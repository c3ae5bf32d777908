// The instruction set of the kernels: the names IONLOCK_KERNEL takes, and the set the run uses,
// which the suite's second pass in CI sets to the baseline.
#include <gtest/gtest.h>

#include <cstdlib>

#include "decimal_runs.h"
#include "kernel_choice.h"

namespace {

TEST(kernel_choice, names_each_set_by_its_own_name_alone)
{
    struct {
        const char* setting;
        bool valid;
        kernel_set set;
    } const cases[] = {
        {"baseline", true, kernel_set::baseline},
        {"ssse3", true, kernel_set::ssse3},
        {"avx2", true, kernel_set::avx2},
        {"avx512", true, kernel_set::avx512},
        // Empty or unset is the processor's own.
        {"", true, processor_kernels()},
        {nullptr, true, processor_kernels()},
        // Whole names in lower case, nothing around them.
        {"AVX2", false, {}},
        {"avx", false, {}},
        {"avx2 ", false, {}},
        {" baseline", false, {}},
        {"sse2", false, {}},
        {"avx512f", false, {}},
        {"base", false, {}},
    };
    for (const auto& c : cases) {
        kernel_set named = kernel_set::avx512;
        SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
        ASSERT_EQ(kernel_named(c.setting, named), c.valid);
        if (c.valid) {
            EXPECT_EQ(named, c.set);
        }
    }
}

// The set the run uses is the one IONLOCK_KERNEL named when the run started, or the processor's
// where that is less, and the reader of runs is there exactly from SSSE3 on.
TEST(kernel_choice, the_run_uses_the_set_asked_for_up_to_the_processors)
{
    kernel_set processor = processor_kernels();
    kernel_set named = processor;
    const char* setting = std::getenv("IONLOCK_KERNEL");
    if (!kernel_named(setting, named))
        named = processor;
    kernel_set expected = named < processor ? named : processor;
    EXPECT_EQ(chosen_kernels(), expected) << "IONLOCK_KERNEL=" << (setting != nullptr ? setting : "(unset)");
    EXPECT_EQ(reads_decimal_runs(), chosen_kernels() >= kernel_set::ssse3);
    EXPECT_EQ(ssse3_run_reader() != nullptr, processor >= kernel_set::ssse3);
    EXPECT_EQ(avx2_run_reader() != nullptr, processor >= kernel_set::avx2);
}

}  // namespace
