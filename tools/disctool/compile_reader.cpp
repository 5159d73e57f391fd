// The YAML side of the project compiler: reading the source, mappings checked
// against their allowed keys, texts in their code page, numbers, flags,
// numbered lists and the pictures, sounds and text files a source names.
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/disctool/input_file.h"
#include "tools/disctool/project_compiler.h"

namespace disctool::compiler {

namespace {

// Far more than any menu needs; long texts belong in files ({File: ...}).
const uintmax_t kMaxSourceBytes = 16u << 20;

// Empty when the chunks of a RIFF/WAVE file hold together and carry the
// format and the samples that the system's sound player needs; else why not.
std::string DamagedWave(const std::vector<uint8_t>& b) {
    // Reads a little-endian 32-bit value at a byte offset; callers only ask for offsets they have
    // already checked lie inside the buffer.
    auto u32 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    bool format = false, samples = false;
    // Chunks start after the 12-byte RIFF/WAVE header that Sound has already checked. Each chunk
    // is a 4-byte id and a 4-byte size, followed by its payload, and the loop stops when fewer
    // than 8 bytes remain.
    for (size_t pos = 12; pos + 8 <= b.size();) {
        const std::string id(reinterpret_cast<const char*>(&b[pos]), 4);
        const uint32_t size = u32(pos + 4);
        // The size is checked against the bytes that remain rather than added to pos, so a huge
        // size cannot wrap the sum; pos + 8 <= b.size() keeps the subtraction from going below
        // zero.
        if (size > b.size() - pos - 8) return "its '" + id + "' chunk runs past the end of the file";
        if (id == "fmt ") {
            // Because size >= 16 is tested first, the fields read here lie inside the chunk:
            // channels at payload offset 2, sample rate at 4 and block align at 12.
            if (size < 16 || u16(pos + 10) == 0 || u32(pos + 12) == 0 || u16(pos + 20) == 0)
                return "its format chunk is too short or names no channels, rate or block size";
            format = true;
        } else if (id == "data") {
            if (!format) return "its samples come before their format";
            samples = true;
        }
        // Chunks are padded to an even length, so a 9-byte chunk moves pos on by 8 + 9 + 1 = 18.
        pos += 8 + size + (size & 1);
    }
    if (!format) return "it has no format chunk";
    if (!samples) return "it has no samples (no data chunk)";
    return "";
}

}  // namespace

// Reads and parses the source; false after saying why.
bool Compiler::Parse(YAML::Node* doc) {
    // The error_code overloads keep the filesystem calls from throwing; if the folder check fails,
    // is_directory returns false and the exists check runs next.
    std::error_code ec;
    if (fs::is_directory(source_, ec)) {
        std::fprintf(stderr, "%s: is a folder, not a project source\n", source_.c_str());
        return false;
    }
    if (!fs::exists(source_, ec)) {
        std::fprintf(stderr, "%s: no project source here (a project is a folder with project.yaml)\n", source_.c_str());
        return false;
    }
    // If the size cannot be read, ec is set, the limit check is skipped and reading is tried
    // anyway.
    const uintmax_t size = fs::file_size(source_, ec);
    // The limit is 16 MiB; a 20 MiB source is reported as "20.0 MB ... (16 MB)".
    if (!ec && size > kMaxSourceBytes) {
        std::fprintf(stderr, "%s: %.1f MB is more than a project source may hold (%u MB); put long texts in files "
                     "({File: name.txt})\n", source_.c_str(), double(size) / (1 << 20), unsigned(kMaxSourceBytes >> 20));
        return false;
    }
    std::ifstream in(source_, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", source_.c_str());
        return false;
    }
    text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    try {
        *doc = YAML::Load(text_);
    } catch (const YAML::ParserException& e) {
        // ParserException is a kind of YAML::Exception, so it must be caught first to reach
        // SyntaxError rather than the general message.
        SyntaxError(e);
        return false;
    } catch (const YAML::Exception& e) {
        // yaml-cpp marks count from zero, and the +1 turns them into the one-based line and column
        // used in messages.
        ErrorAt({e.mark.line + 1, e.mark.column + 1}, "not readable as YAML: %s", e.msg.c_str());
        return false;
    }
    return true;
}

// An absent or null node gives an empty Map without an error, so optional sections may be left
// out. An empty allowed list accepts any key, which Texts relies on. Unknown keys are reported and
// left out of entries; a key that matches an allowed one apart from case also records that one in
// misspelled.
Compiler::Map Compiler::ReadMap(const YAML::Node& node, const char* what, const std::vector<std::string>& allowed) {
    Map m;
    m.node = node;
    if (!node.IsDefined() || node.IsNull()) return m;
    if (!node.IsMap()) {
        Error(node, "%s must be a mapping of keys to values", what);
        return m;
    }
    for (auto it = node.begin(); it != node.end(); ++it) {
        if (!it->first.IsScalar()) {
            Error(it->first, "keys of %s must be plain words", what);
            continue;
        }
        const std::string key = it->first.Scalar();
        if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            std::string hint;
            for (const std::string& a : allowed)
                if (core::EqualsNoCase(a, key)) {
                    hint = " (keys are case-sensitive: did you mean '" + a + "'?)";
                    m.misspelled.insert(a);
                }
            Error(it->first, "unknown key '%s' in %s%s", key.c_str(), what, hint.c_str());
            continue;
        }
        // When a key appears twice, only the first is kept.
        if (m.entries.count(key)) continue;  // DuplicateKeys has said so
        m.entries[key] = {it->first, it->second};
    }
    return m;
}

bool Compiler::Scalar(const YAML::Node& n, const char* key, std::string* out) {
    if (!n.IsScalar()) {
        Error(n, "'%s' must be a single value", key);
        return false;
    }
    *out = n.Scalar();
    return true;
}

// On success, the converted bytes are also checked for line-break bytes. On failure, the error is
// placed by byte offset when the text came from a file, else at the node. The message depends on
// the case: the input is not UTF-8, it is a language's text (with the ID/CodePage hint only when
// the language set neither), or it is one of the project's own texts.
bool Compiler::Ansi(const YAML::Node& n, const std::string& utf8, const char* key, std::string* out,
                    const std::string* file) {
    Unconvertible bad;
    if (Utf8ToCodePage(utf8, codePage_, out, &bad)) {
        LineBreakBytes(n, utf8, key, file);
        return true;
    }
    const Where w = file ? CharacterPlace(utf8, bad.offset) : CharacterAt(n, utf8, bad);
    const std::string& in = file ? *file : source_;
    const std::string what = DescribeCharacter(bad);
    if (bad.notUtf8)
        ErrorIn(in, w, "'%s': %s (save the file as UTF-8)", key, what.c_str());
    else if (!language_.empty())
        ErrorIn(in, w, "'%s': %s is not in code page %d (%s) that the texts of language '%s' are stored in%s", key,
                what.c_str(), codePage_, CodePageTitle(codePage_), language_.c_str(),
                languageNamesCodePage_ ? "" : " (give the language its ID, a Windows LANGID, or its CodePage)");
    else
        ErrorIn(in, w, "'%s': %s is not in code page %d (%s) that the project's own texts are stored in: give the "
                       "text to each language (Texts) and write its [KEY] here", key, what.c_str(), codePage_,
                CodePageTitle(codePage_));
    return false;
}

void Compiler::LineBreakBytes(const YAML::Node& n, const std::string& utf8, const char* key, const std::string* file) {
    // Only these double-byte code pages can store a character whose second byte is 0x7C.
    if (codePage_ != 932 && codePage_ != 936 && codePage_ != 949 && codePage_ != 950) return;
    for (size_t at = 0; at < utf8.size();) {
        size_t length = 1;
        while (at + length < utf8.size() && (uint8_t(utf8[at + length]) & 0xC0) == 0x80) ++length;
        std::string one;
        // Single-byte characters are skipped; only a character that converts to exactly two bytes
        // ending in '|' is warned about.
        if (length > 1 && Utf8ToCodePage(utf8.substr(at, length), codePage_, &one) && one.size() == 2 &&
            one[1] == '|') {
            Unconvertible c;
            c.offset = at;
            c.character = DecodeCharacter(utf8, at, &length);
            c.utf8 = utf8.substr(at, length);
            const Where w = file ? CharacterPlace(utf8, at) : CharacterAt(n, utf8, c);
            WarnIn(file ? *file : source_, w, "'%s': %s is stored as %02X 7C in code page %d, and the runtime "
                   "shows a 7C (\"|\") as a line break", key, DescribeCharacter(c).c_str(),
                   unsigned(uint8_t(one[0])), codePage_);
            // Only the first such character in a text is reported.
            return;
        }
        at += length;
    }
}

// A mapping names a text file, and anything else must be a scalar. Any converted text that
// contains '[' is recorded with its place for CheckTextKeys.
bool Compiler::Text(const YAML::Node& n, const char* key, std::string* out) {
    bool ok;
    if (n.IsMap()) {
        ok = TextFile(n, key, out);
    } else {
        std::string s;
        ok = Scalar(n, key, &s) && Ansi(n, s, key, out);
    }
    if (ok && out->find('[') != std::string::npos) usedTexts_.push_back({*out, At(n)});
    return ok;
}

bool Compiler::TextFile(const YAML::Node& n, const char* key, std::string* out) {
    Map m = ReadMap(n, key, {"File"});
    std::string path;
    std::vector<uint8_t> bytes;
    // The comma expression reports the error and then returns false.
    if (!m.Has("File")) return Error(n, "'%s' as a mapping names a text file: {File: name.txt}", key), false;
    if (!Scalar(m["File"], "File", &path) || !ReadProjectFile(m["File"], path, &bytes)) return false;
    std::string text, crlf, utf8(bytes.begin(), bytes.end());
    // This path is handed to Ansi so that bad characters are reported inside the text file, not in
    // the source.
    const std::string file = Resolve(path).string();
    if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);  // the byte-order mark editors write
    if (!Ansi(m["File"], utf8, key, &text, &file)) return false;
    // Normalises line ends to CRLF: every CR is dropped and a CR is put before each LF.
    // "a\r\nb\nc" becomes "a\r\nb\r\nc", and a lone CR disappears.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') continue;
        if (text[i] == '\n') crlf += '\r';
        crlf += text[i];
    }
    *out = crlf;
    return true;
}

// A scalar that is not a boolean makes as<bool> throw; that is caught and reported like a
// non-scalar. On failure *out is left alone, so the caller's default stays.
bool Compiler::Bool(const YAML::Node& n, const char* key, bool* out) {
    try {
        if (n.IsScalar()) {
            *out = n.as<bool>();
            return true;
        }
    } catch (const YAML::Exception&) {
    }
    Error(n, "'%s' must be true or false", key);
    return false;
}

// The bounds are inclusive. On a range error, *out already holds the value that was read.
bool Compiler::Int(const YAML::Node& n, const char* key, int64_t min, int64_t max, int64_t* out) {
    try {
        if (n.IsScalar()) {
            *out = n.as<int64_t>();
            if (*out >= min && *out <= max) return true;
            Error(n, "'%s' must lie between %lld and %lld", key, (long long)min, (long long)max);
            return false;
        }
    } catch (const YAML::Exception&) {
    }
    Error(n, "'%s' must be a whole number", key);
    return false;
}

// The path goes through Resolve; NotAFile gives the reason when it is not a readable file.
bool Compiler::ReadProjectFile(const YAML::Node& n, const std::string& path, std::vector<uint8_t>* bytes) {
    fs::path p = Resolve(path);
    if (std::string why = NotAFile(p.string()); !why.empty()) {
        Error(n, "%s: %s", path.c_str(), why.c_str());
        return false;
    }
    std::ifstream in(p, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reading to the end sets eof together with failbit, so only a failure before eof counts as an
    // unreadable file.
    if (!in.good() && !in.eof()) return Error(n, "%s: cannot be read", path.c_str()), false;
    return true;
}

bool Compiler::Sound(const YAML::Node& n, const char* key, DataValue* out) {
    std::string path;
    std::vector<uint8_t> bytes;
    if (!Scalar(n, key, &path) || !ReadProjectFile(n, path, &bytes)) return false;
    // A file is accepted only with RIFF at offset 0 and WAVE at offset 8, and only once
    // DamagedWave finds nothing wrong; then its bytes are stored whole.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
        Error(n, "%s: not a WAVE file (no RIFF/WAVE header)", path.c_str());
        return false;
    }
    if (std::string why = DamagedWave(bytes); !why.empty()) {
        Error(n, "%s: a damaged WAVE file: %s", path.c_str(), why.c_str());
        return false;
    }
    out->SetBinary(core::BinaryBuffer(bytes.data(), uint32_t(bytes.size())));
    return true;
}

bool Compiler::Picture(const YAML::Node& n, const char* key, disctool::Picture* out) {
    std::string path, why;
    if (!Scalar(n, key, &path)) return false;
    if (std::string why = NotAFile(Resolve(path).string()); !why.empty())
        return Error(n, "%s: %s", path.c_str(), why.c_str()), false;
    if (!ReadPng(Resolve(path).string(), out, &why))
        return Error(n, "%s: not a readable PNG picture: %s", path.c_str(), why.c_str()), false;
    return true;
}

// A sequence is taken as it stands. A mapping must have integer keys; std::map sorts them, and
// they must run from 1 to N. Keys 1, 2 and 4 give "numbered 1 to 3 ... 3 is missing" and an empty
// list.
std::vector<YAML::Node> Compiler::Numbered(const YAML::Node& n, const char* what) {
    std::vector<YAML::Node> out;
    if (!n.IsDefined() || n.IsNull()) return out;
    if (n.IsSequence()) {
        for (const YAML::Node& e : n) out.push_back(e);
        return out;
    }
    if (!n.IsMap()) {
        Error(n, "%s must be a list (or a mapping numbered 1, 2, ...)", what);
        return out;
    }
    std::map<int64_t, YAML::Node> byNumber;
    std::map<int64_t, std::string> keys;
    for (auto it = n.begin(); it != n.end(); ++it) {
        int64_t k;
        try {
            // A key that is not a number is reported and skipped, and the remaining keys are still
            // checked.
            k = it->first.as<int64_t>();
        } catch (const YAML::Exception&) {
            Error(it->first, "%s are numbered 1, 2, ...: '%s' is not a number", what, it->first.Scalar().c_str());
            continue;
        }
        const bool inserted = byNumber.emplace(k, it->second).second;
        // The same key twice is a duplicate key, which DuplicateKeys reports.
        if (!inserted && keys[k] != it->first.Scalar())
            Error(it->first, "%s: number %lld is given twice", what, (long long)k);
        keys[k] = it->first.Scalar();
    }
    int64_t expect = 1;
    for (const auto& [k, node] : byNumber) {
        // The first gap ends the check, and an empty list is returned so callers build nothing
        // from a broken numbering.
        if (k != expect) {
            Error(n, "%s must be numbered 1 to %zu without gaps: %lld is missing", what, byNumber.size(),
                  (long long)expect);
            return {};
        }
        out.push_back(node);
        ++expect;
    }
    return out;
}

}  // namespace disctool::compiler
