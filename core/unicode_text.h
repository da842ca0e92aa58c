#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Texts with Unicode's white space, digits and case, exactly as Qt Core's QString gives them
// (trimmed, simplified, toLower, caseless compare), answered here for the texts files and
// entries hold: valid UTF-8, case within ASCII. The rest (invalid UTF-8, a byte-order mark,
// case beyond ASCII) goes to text_fallback(), which is Qt. The command-line tool defines its own
// text_fallback() that loads Qt Core only then, so that its commands start without Qt's
// libraries (a fifth of a calc's time).

// Blanks trimmed at both ends (QString::trimmed).
std::string trimmed(std::string_view text);
// Blanks trimmed and every run of blanks inside made one space (QString::simplified).
std::string simplified(std::string_view text);
// QString::toLower.
std::string lower_case(std::string_view text);
// QString::compare(..., Qt::CaseInsensitive) == 0.
bool same_caseless(std::string_view a, std::string_view b);
// The trimmed text with digits of any script as ASCII digits, other ASCII as itself and '?' for
// each UTF-16 unit that can be neither: what a number reader can read.
std::string number_chars(std::string_view text);

// Qt Core's answers, for the texts the functions above do not answer themselves.
struct TextFallback {
    std::string (*trimmed)(std::string_view);
    std::string (*simplified)(std::string_view);
    std::string (*lower_case)(std::string_view);
    bool (*same_caseless)(std::string_view, std::string_view);
    std::string (*number_chars)(std::string_view);
};
// Defined with Qt Core in core/qt_text.cpp; a program that defines its own is linked without it.
const TextFallback& text_fallback();

}  // namespace vantrel
