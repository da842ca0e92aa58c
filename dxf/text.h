#pragma once

#include <string>
#include <string_view>

namespace vantrel::dxf {

// Names in a DXF file as UTF-8: files from AC1021 on are UTF-8; older ones are in the code page
// of $DWGCODEPAGE (ANSI_1252 when it is absent), with \U+XXXX escapes for other characters.
class TextDecoder {
  public:
    TextDecoder() = default;
    TextDecoder(std::string_view version, std::string_view codepage);
    std::string operator()(std::string_view text) const;

  private:
    bool utf8_ = false;
    std::string encoding_ = "windows-1252";
};

}  // namespace vantrel::dxf
