// The packed lock flags: each kept frame's verdict at its place, on any number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "distance_sink.h"
#include "flag_sink.h"
#include "frame_table.h"
#include "frames_of.h"
#include "lock_flags.h"
#include "run_state.h"
#include "series_reader.h"

namespace {

struct pack_case {
    const char* name;
    std::vector<int> lengths;  // of the series, back to back; empty: the one of total_points
    int total_points;
    int first_frame;
};

TEST(lock_flags, every_kept_frame_packed_at_its_place_on_any_number_of_threads)
{
    // Large enough to be packed on threads, with series that start and end inside words.
    const pack_case cases[] = {
        {"one trajectory", {}, 400'003, 0},
        {"one trajectory from frame 70", {}, 300'000, 70},
        {"replicas", {70'001, 65, 131'073, 1, 99'999}, 0, 0},
        {"replicas from frame 3", {70'001, 65, 131'073, 4, 99'999}, 0, 3},
        {"a small trajectory", {}, 1000, 5},
    };
    std::srand(11);
    for (const pack_case& c : cases) {
        for (const char* threads : {"1", "2", "7", "64"}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + threads);
            setenv("IONLOCK_THREADS", threads, 1);
            state = run_state{};
            state.cc_ref = 9.0;
            state.no_ref = 3.0;
            state.first_frame = c.first_frame;
            int frames = c.total_points;
            for (int first = 0; int length : c.lengths) {
                state.series.push_back({first, length});
                first += length;
                frames = first;
            }
            state.total_points = c.lengths.empty() ? c.total_points : 0;
            reserve_frames(frames);
            frame_setter set_frame;
            std::vector<bool> locked_frame(static_cast<std::size_t>(frames));
            for (int i = 0; i < frames; ++i) {
                int r = std::rand();
                double cc = r % 97 == 0 ? std::nan("") : (r % 3 == 0 ? 12.0 : 9.0);
                double no = (r / 3) % 2 == 0 ? 3.0 : 3.5;
                set_frame(i, cc, no);
                // Worked out apart from the flags: at or below both references, and no NaN.
                locked_frame[static_cast<std::size_t>(i)] = cc == 9.0 && no == 3.0;
            }
            std::vector<frame_range> series = state.series;
            if (series.empty())
                series.push_back({0, c.total_points});

            int locked = pack_lock_flags();
            int kept = 0;
            int expected_locked = 0;
            int wrong = 0;
            for (const frame_range& s : series) {
                for (int i = c.first_frame; i < s.count; ++i, ++kept) {
                    bool want = locked_frame[static_cast<std::size_t>(s.first + i)];
                    expected_locked += want;
                    if (frame_locked(static_cast<std::uint32_t>(kept)) != want && wrong++ < 5)
                        ADD_FAILURE() << "kept frame " << kept;
                }
            }
            EXPECT_EQ(kept_frames, kept);
            EXPECT_EQ(locked, expected_locked);
            for (int bit = kept; bit < static_cast<int>(lock_bits.size()) * 64; ++bit)
                ASSERT_FALSE(frame_locked(static_cast<std::uint32_t>(bit))) << "past the last frame, bit " << bit;
        }
    }
    unsetenv("IONLOCK_THREADS");
}

// A run keeps its frames as flags, compared with the references as the files are read, most of
// them by their digits alone. Its lock bits must be those of the distances themselves compared
// with the references, whatever reads the files: the reader of chunks, the reader of ranges on
// threads (a file of 1 MiB or more), the table reader and its ranges, a second replica after a
// first. The values hold the references themselves, NaN, signed zeros and the forms that the
// fast paths leave to strtod.
void write_series(const std::string& path, const std::vector<std::string>& values, bool table)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    if (table)
        std::fputs("# time distance\n", file);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (table)
            std::fprintf(file, "%zu ", i);
        std::fprintf(file, "%s\n", values[i].c_str());
    }
    std::fclose(file);
}

// The lock bits of the program's reading of the files, as stage 3 packs them.
std::vector<std::uint64_t> packed_as_read(double cc_ref, double no_ref, const std::vector<std::string>& cc_files,
                                          const std::vector<std::string>& no_files)
{
    state = run_state{};
    state.cc_ref = cc_ref;
    state.no_ref = no_ref;
    set_flag_references(cc_ref, no_ref);
    int first = 0;
    for (std::size_t r = 0; r < cc_files.size(); ++r) {
        int count = reading_at(cc_files[r].c_str(), cc_column, first);
        EXPECT_EQ(reading_at(no_files[r].c_str(), no_column, first), count);
        state.series.push_back({first, count});
        first += count;
    }
    pack_lock_flags();
    return lock_bits;
}

// The same bits from the distances the files hold, each compared with its reference.
std::vector<std::uint64_t> packed_from_distances(double cc_ref, double no_ref, const std::vector<std::string>& cc_files,
                                                 const std::vector<std::string>& no_files)
{
    distance_sink cc;
    distance_sink no;
    int frames = 0;
    for (std::size_t r = 0; r < cc_files.size(); ++r) {
        int count = read_series_file(cc_files[r].c_str(), cc, frames);
        EXPECT_EQ(read_series_file(no_files[r].c_str(), no, frames), count);
        frames += count;
    }
    std::vector<std::uint64_t> bits(static_cast<std::size_t>(frames) / 64 + 1, 0);
    for (int i = 0; i < frames; ++i)
        if (within_reference(cc.at(i), cc_ref) && within_reference(no.at(i), no_ref))
            bits[static_cast<std::size_t>(i) / 64] |= std::uint64_t{1} << (i % 64);
    return bits;
}

TEST(lock_flags, frames_kept_as_flags_pack_as_the_distances_do)
{
    const std::vector<std::string> special = {"9.0", "9", "3.000", "3", "2.999", "9.001", "nan", "-nan", "0", "-0",
                                              "-0.000", "0.0", "-1.5", "inf", "-inf", "9e0", "0.3e1", "3.0000000000000001",
                                              "8.999999999999999", "1e-320", "+3"};
    std::srand(17);
    auto values = [&](int n, int column) {
        std::vector<std::string> v;
        char text[32];
        for (int i = 0; i < n; ++i) {
            int r = std::rand();
            if (r % 13 == 0) {
                v.push_back(special[static_cast<std::size_t>(r / 13) % special.size()]);
            } else {
                std::snprintf(text, sizeof text, "%.3f", column == cc_column ? 7.0 + (r % 5000) / 1000.0 : 2.0 + (r % 2000) / 1000.0);
                v.push_back(text);
            }
        }
        return v;
    };
    struct file_case {
        const char* name;
        std::vector<int> lengths;  // one replica per length
        bool table;
    };
    const file_case cases[] = {
        {"plain", {5000}, false},
        {"plain on threads", {200000}, false},
        {"table", {3000}, true},
        {"table on threads", {120000}, true},
        {"replicas", {700, 200000, 33}, false},
    };
    const double references[][2] = {{9.0, 3.0}, {8.5, 2.5}, {0.0, -0.0}, {-1.5, 3.0}, {INFINITY, INFINITY}, {std::nan(""), 3.0}};
    for (const file_case& c : cases) {
        std::vector<std::string> cc_files;
        std::vector<std::string> no_files;
        for (std::size_t r = 0; r < c.lengths.size(); ++r) {
            cc_files.push_back("flags_cc" + std::to_string(r) + (c.table ? ".xvg" : ".dat"));
            no_files.push_back("flags_no" + std::to_string(r) + (c.table ? ".xvg" : ".dat"));
            write_series(cc_files.back(), values(c.lengths[r], cc_column), c.table);
            write_series(no_files.back(), values(c.lengths[r], no_column), c.table);
        }
        for (const auto& ref : references) {
            SCOPED_TRACE(std::string(c.name) + ", references " + std::to_string(ref[0]) + " " + std::to_string(ref[1]));
            std::vector<std::uint64_t> distances = packed_from_distances(ref[0], ref[1], cc_files, no_files);
            std::vector<std::uint64_t> flags = packed_as_read(ref[0], ref[1], cc_files, no_files);
            ASSERT_EQ(flags.size(), distances.size());
            int differing = 0;
            for (std::size_t w = 0; w < flags.size(); ++w)
                differing += flags[w] != distances[w];
            EXPECT_EQ(differing, 0) << "words of lock bits that differ";
        }
        for (std::size_t r = 0; r < cc_files.size(); ++r) {
            std::remove(cc_files[r].c_str());
            std::remove(no_files[r].c_str());
        }
    }
    state = run_state{};
}

}  // namespace
