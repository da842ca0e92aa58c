#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel {

// A file's bytes for reading only, mapped where the system allows (no copy: a 10 MB project
// costs a millisecond instead of ten), else read whole. At least kMappedSpare readable bytes
// follow the end, for parsers that read a little past it. The mapping lasts as long as the
// object; failures to open or read are those of read_file_bytes.
class MappedFile {
  public:
    static constexpr std::size_t kMappedSpare = 64;

    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;

    std::string_view bytes() const { return {data_, size_}; }

  private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // length of the mapping, 0 when read into `copy_`
    std::string copy_;
};

}  // namespace vantrel
