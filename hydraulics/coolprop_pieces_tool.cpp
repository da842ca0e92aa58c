// Build-time tool: cuts the fluid data linked into libCoolProp (one zlib stream of a JSON array,
// 9 MB unpacked) into one compressed piece a fluid, and writes them with the index of the names
// CoolProp's library finds a fluid by, as a C++ source for hydraulics/coolprop_fluid.cpp.
//
//   vantrel-coolprop-pieces OUT.cpp
//
// Each piece is the fluid's text exactly as it stands in the linked data, so a fluid built from
// it parses to the same numbers as CoolProp's own load. Every name in the index is checked
// against CoolProp's own lookup on the fully loaded library.
#define MINIZ_NO_ZLIB_COMPATIBLE_NAMES
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <AbstractState.h>
#include <CoolProp.h>
#include <miniz.h>
#include <rapidjson_include.h>

extern "C" const unsigned char gall_fluids_JSON_zData[];
extern "C" const unsigned int gall_fluids_JSON_zSize;

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::cerr << "vantrel-coolprop-pieces: " << why << '\n';
    std::exit(1);
}

std::string unpacked_data() {
    // CoolProp sizes its buffer at seven times the packed size; grow if that ever falls short.
    for (mz_ulong size = gall_fluids_JSON_zSize * 7ul;; size *= 2) {
        std::string out(size, '\0');
        mz_ulong used = size;
        const int code = mz_uncompress(reinterpret_cast<unsigned char*>(out.data()), &used,
                                       gall_fluids_JSON_zData, gall_fluids_JSON_zSize);
        if (code == MZ_OK) {
            out.resize(used);
            return out;
        }
        if (code != MZ_BUF_ERROR) fail("cannot unpack CoolProp's fluid data");
    }
}

// The array's elements as they stand in the text: depth counting outside strings.
std::vector<std::string_view> elements(std::string_view all) {
    std::vector<std::string_view> out;
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const char c = all[i];
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (depth++ == 1) start = i;
        } else if (c == '}' || c == ']') {
            if (--depth == 1) out.push_back(all.substr(start, i + 1 - start));
        }
    }
    if (depth != 0 || in_string) fail("CoolProp's fluid data is not a closed JSON array");
    return out;
}

bool mentions_member(const rapidjson::Value& v, const char* name) {
    if (v.IsObject()) {
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it)
            if (std::string_view(it->name.GetString()) == name || mentions_member(it->value, name))
                return true;
    } else if (v.IsArray()) {
        for (auto it = v.Begin(); it != v.End(); ++it)
            if (mentions_member(*it, name)) return true;
    }
    return false;
}

// A name PropsSI would read as something other than one library fluid: fractions, a solution
// concentration, a mixture, a backend, an imposed phase, the old REFPROP prefixes.
bool read_otherwise_by_propssi(const std::string& key) {
    auto has = [&](std::string_view s) { return key.find(s) != std::string::npos; };
    return key.empty() || has("::") || has("&") || has("|") || (has("[") && has("]")) ||
           (has("-") && has("%")) || key.rfind("REFPROP-", 0) == 0;
}


struct Piece {
    std::string name;
    size_t offset = 0;
    size_t packed_size = 0;
    size_t size = 0;
    bool self_contained = true;
};

// A C++ string literal of arbitrary bytes; three-digit octal escapes end by themselves.
void write_literal(std::ostream& out, std::string_view bytes) {
    size_t column = 0;
    out << '"';
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (column >= 100) {
            out << "\"\n\"";
            column = 0;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out << ch;
            ++column;
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out << buf;
            column += 4;
        }
    }
    out << '"';
}

std::string c_string(const std::string& s) {
    std::ostringstream out;
    write_literal(out, s);
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: vantrel-coolprop-pieces OUT.cpp");
    const std::string text = unpacked_data();
    std::vector<Piece> pieces;
    std::string packed;
    // Key -> piece, as CoolProp's library fills its index: CAS, name, aliases and their upper case.
    std::map<std::string, size_t> keys;
    for (const std::string_view element : elements(text)) {
        rapidjson::Document doc;
        doc.Parse<0>(std::string(element).c_str());
        if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("INFO"))
            fail("a fluid of CoolProp's data does not read as JSON");
        const rapidjson::Value& info = doc["INFO"];
        Piece piece;
        piece.name = info["NAME"].GetString();
        const std::string cas = info["CAS"].GetString();
        std::vector<std::string> aliases;
        for (auto it = info["ALIASES"].Begin(); it != info["ALIASES"].End(); ++it)
            aliases.emplace_back(it->GetString());
        // Transport models that look another fluid up in CoolProp's library.
        piece.self_contained = !mentions_member(doc, "reference_fluid");
        // CoolProp refuses a second fluid with one of these; its data has none. upper() is
        // CoolProp's own.
        std::vector<std::string> own = {cas, piece.name, upper(piece.name)};
        for (const std::string& a : aliases) {
            own.push_back(a);
            own.push_back(upper(a));
        }
        for (const std::string& k : own)
            if (keys.count(k) != 0 && pieces[keys[k]].name != piece.name)
                fail("fluid " + piece.name + " shares the name " + k + " with " +
                     pieces[keys[k]].name);
        const size_t index = pieces.size();
        keys[cas] = index;
        keys[piece.name] = index;
        for (const std::string& a : aliases) {
            keys[a] = index;
            keys[upper(a)] = index;
        }
        piece.offset = packed.size();
        piece.size = element.size();
        mz_ulong bound = mz_compressBound(static_cast<mz_ulong>(element.size()));
        std::string out(bound, '\0');
        if (mz_compress2(reinterpret_cast<unsigned char*>(out.data()), &bound,
                         reinterpret_cast<const unsigned char*>(element.data()),
                         static_cast<mz_ulong>(element.size()), MZ_BEST_COMPRESSION) != MZ_OK)
            fail("cannot compress " + piece.name);
        piece.packed_size = bound;
        packed.append(out.data(), bound);
        pieces.push_back(piece);
    }
    if (pieces.size() < 100)
        fail("CoolProp's fluid data has only " + std::to_string(pieces.size()));

    // Check every name against CoolProp's own lookup; the curves are not needed for that.
    ::setenv("COOLPROP_DISABLE_SUPERANCILLARIES_ENTIRELY", "1", 1);
    std::streambuf* cout = std::cout.rdbuf(nullptr);
    std::vector<std::string> refused;
    for (auto it = keys.begin(); it != keys.end();) {
        bool same = false;
        if (!read_otherwise_by_propssi(it->first)) {
            try {
                const std::unique_ptr<CoolProp::AbstractState> state(
                    CoolProp::AbstractState::factory("HEOS", it->first));
                const std::vector<std::string> names = state->fluid_names();
                same = names.size() == 1 && names[0] == pieces[it->second].name;
            } catch (const std::exception&) {
            }
        }
        if (same) {
            ++it;
        } else {
            refused.push_back(it->first);
            it = keys.erase(it);
        }
    }
    std::cout.rdbuf(cout);
    for (const std::string& k : refused)
        std::cerr << "vantrel-coolprop-pieces: " << k << " left to CoolProp's own lookup\n";

    std::ofstream out(argv[1], std::ios::binary);
    out << "// Generated by vantrel-coolprop-pieces from libCoolProp's fluid data; do not edit.\n"
           "#include \"hydraulics/coolprop_fluid.h\"\n\n"
           "namespace vantrel::coolprop_data {\n\n"
           "extern const char piece_data[];\n"
           "const char piece_data[] =\n";
    write_literal(out, packed);
    out << ";\n\nextern const FluidPiece pieces[];\nconst FluidPiece pieces[] = {\n";
    for (const Piece& p : pieces)
        out << "    {" << c_string(p.name) << ", " << p.offset << "u, " << p.packed_size << "u, "
            << p.size << "u, " << (p.self_contained ? "true" : "false") << "},\n";
    out << "};\nextern const std::size_t piece_count;\nconst std::size_t piece_count = "
        << pieces.size() << ";\n\n// Sorted by key, byte by byte.\n"
        << "extern const FluidKey keys[];\nconst FluidKey keys[] = {\n";
    for (const auto& [key, piece] : keys)
        out << "    {" << c_string(key) << ", " << piece << "u},\n";
    out << "};\nextern const std::size_t key_count;\nconst std::size_t key_count = " << keys.size()
        << ";\n\n}  // namespace vantrel::coolprop_data\n";
    out.close();
    if (!out) fail(std::string("cannot write ") + argv[1]);
    return 0;
}
