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

// A mapped file that another program cuts short while it is read faults (SIGBUS) instead of
// failing a read. For a process whose only mappings are its inputs: on that fault, `message`
// goes to the standard error and the process exits with status 1, before it has written its
// output. `message` must outlive the process (a literal). Nothing on systems without mappings.
void exit_on_mapping_fault(const char* message);

}  // namespace vantrel
