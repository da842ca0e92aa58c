#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QTemporaryDir>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/error.h"
#include "core/file_io.h"
#include "core/mapped_file.h"

namespace vantrel {
namespace {

// The bytes as read_file_bytes gives them, and zeros after the end for a parser that reads on,
// also when the file fills its last page exactly; what cannot be mapped is read.
TEST(MappedFile, TheFilesBytesWithReadableSpareAfterThem) {
    QTemporaryDir dir;
    const std::filesystem::path folder = path_from_qstring(dir.path());
    int k = 0;
    for (const size_t size :
         {size_t{1}, size_t{100}, size_t{4096}, size_t{8192 - 10}, size_t{3 * 4096}, size_t{0}}) {
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>('a' + i % 26);
        // Appended, not "f" + ...: GCC 12 warns of a false overlap in the latter (-Wrestrict).
        std::string name = "f";
        name += std::to_string(k++);
        const auto path = folder / name;
        save_file_atomic(path, content);
        const MappedFile file(path);
        EXPECT_EQ(file.bytes(), content) << size;
        const char* end = file.bytes().data() + file.bytes().size();
        for (size_t i = 0; i < MappedFile::kMappedSpare && size > 0; ++i)
            ASSERT_EQ(end[i], '\0') << size;
    }
    MappedFile moved = MappedFile(folder / "f1");
    EXPECT_EQ(moved.bytes().substr(0, 3), "abc");
    try {
        MappedFile absent(folder / "absent");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open"), std::string::npos) << e.what();
    }
}

#ifndef _WIN32
// A mapped file cut short by another program faults when its lost pages are read; the process
// then ends with the message and status 1 instead of dying of the signal.
TEST(MappedFileDeathTest, AFileCutShortWhileMappedEndsTheProcessWithTheMessage) {
    QTemporaryDir dir;
    const std::filesystem::path path = path_from_qstring(dir.path()) / "shrinks";
    save_file_atomic(path, std::string(3 * 4096, 'x'));
    EXPECT_EXIT(
        {
            exit_on_mapping_fault("the input was cut short\n");
            const MappedFile file(path);
            if (::truncate(path.c_str(), 0) != 0) std::_Exit(3);
            volatile char c = file.bytes()[2 * 4096 + 5];
            (void)c;
            std::_Exit(4);  // not reached: the page is gone
        },
        ::testing::ExitedWithCode(1), "the input was cut short");
}
#endif

}  // namespace
}  // namespace vantrel
