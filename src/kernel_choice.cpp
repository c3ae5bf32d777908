// The instruction set of the kernels, from the processor and IONLOCK_KERNEL.
#include "kernel_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct set_name {
    const char* name;
    kernel_set set;
};
constexpr set_name set_names[] = {
    {"baseline", kernel_set::baseline},
    {"ssse3", kernel_set::ssse3},
    {"avx2", kernel_set::avx2},
    {"avx512", kernel_set::avx512},
};

const char* name_of(kernel_set set)
{
    for (const set_name& s : set_names)
        if (s.set == set)
            return s.name;
    return "";
}

}  // namespace

kernel_set processor_kernels()
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    // The processor's features may be asked for before the library's own constructor has run.
    __builtin_cpu_init();
    bool ssse3 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    bool avx2 = ssse3 && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                __builtin_cpu_supports("bmi2");
    bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq");
    return avx512 ? kernel_set::avx512 : avx2 ? kernel_set::avx2 : ssse3 ? kernel_set::ssse3 : kernel_set::baseline;
#else
    return kernel_set::baseline;
#endif
}

bool kernel_named(const char* setting, kernel_set& named)
{
    if (setting == nullptr || *setting == '\0') {
        named = processor_kernels();
        return true;
    }
    for (const set_name& s : set_names)
        if (std::strcmp(setting, s.name) == 0) {
            named = s.set;
            return true;
        }
    return false;
}

kernel_set chosen_kernels()
{
    // Kernels are chosen by the readers' first calls, possibly before main: a local static is
    // made once whichever comes first, and the kernels of one run never change.
    static const kernel_set chosen = [] {
        kernel_set processor = processor_kernels();
        kernel_set named = processor;
        if (!kernel_named(std::getenv("IONLOCK_KERNEL"), named))
            return processor;
        return named < processor ? named : processor;
    }();
    return chosen;
}

bool check_kernel_setting()
{
    const char* setting = std::getenv("IONLOCK_KERNEL");
    kernel_set named{};
    if (!kernel_named(setting, named)) {
        std::printf("Value of IONLOCK_KERNEL '%s' isn't baseline, ssse3, avx2 or avx512\nExiting\n", setting);
        return false;
    }
    kernel_set processor = processor_kernels();
    if (named > processor)
        std::fprintf(stderr, "ionlock: IONLOCK_KERNEL=%s: this processor has %s at most, which the run uses\n",
                     setting, name_of(processor));
    return true;
}
