// The manifest and the version resource of a disc's Setup.exe.
#include "tools/disctool/program_resources.h"

#include <cstdlib>
#include <cstring>

#include "manifest_template.h"
#include "core/schema.h"
#include "tools/disctool/ansi_text.h"
#include "tools/disctool/code_page.h"

namespace disctool {

// The three level names a manifest accepts, from fewest rights to most; IdentityOf picks one of
// the first two itself when the project sets none.
const char* const kExecutionLevels[3] = {"asInvoker", "highestAvailable", "requireAdministrator"};

// Reads one to four dot-separated parts, each of one to five decimal digits and at most 65535. For
// example, "2.5" gives {2, 5, 0, 0}, while "1..2", "1.", "+1", "70000" and "1.2.3.4.5" give false.
bool ParseFileVersion(const std::string& text, uint16_t parts[4]) {
    // Parts the text leaves out stay 0, so "3" reads as 3.0.0.0.
    for (int i = 0; i < 4; ++i) parts[i] = 0;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        size_t end = text.find('.', at);
        std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // The digit check rejects the signs and spaces that strtoul would accept. The five-digit
        // limit keeps strtoul's result small enough for the range check below.
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        unsigned long n = std::strtoul(part.c_str(), nullptr, 10);
        if (n > 65535) return false;
        parts[i] = uint16_t(n);
        if (end == std::string::npos) return true;
        at = end + 1;
    }
    // Reached only when a dot follows the fourth part.
    return false;  // a fifth part
}

namespace {

// An empty string when the key is missing or its value holds no text, so callers treat "unset" and
// "empty" alike.
std::string Setting(const core::DataGroup& tree, const char* key) {
    const core::DataValue* v = tree.FindValue(key);
    return v && v->Text() ? v->Text() : "";
}

// A text that is one text key reads as the default language says it, in
// UTF-8 from the language's code page; other texts are the project's, in 1252.
std::string Translated(const core::DataGroup& tree, const std::string& text) {
    // "[]" is not a key, so a text needs at least three characters. Any text that is not a key, or
    // whose key the default language lacks, is kept with its brackets and read as 1252.
    if (text.size() < 3 || text.front() != '[' || text.back() != ']') return AnsiToUtf8(text);
    const core::DataGroup* languages = tree.FindGroup(core::schema::kLanguages);
    // DefaultLanguage names a value of the Languages group; that value's group holds the
    // language's texts by key.
    const core::DataValue* language = languages ? languages->FindValue(Setting(tree, "DefaultLanguage")) : nullptr;
    const core::DataGroup* texts = language ? language->Group() : nullptr;
    const core::DataValue* v = texts ? texts->FindValue(text.substr(1, text.size() - 2)) : nullptr;
    if (!v || !v->TextObject()) return AnsiToUtf8(text);
    std::string utf8;
    // The stored text is in the language's own code page, not 1252, so it is converted with that
    // language's code page.
    CodePageToUtf8(*v->TextObject(), CodePageOfLanguage(*texts), &utf8);
    return utf8;
}

// Replaces every occurrence. The search resumes after the inserted value, so a value that itself
// contains the placeholder is not replaced again and the loop ends.
std::string Replaced(std::string text, const std::string& placeholder, const std::string& value) {
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

// UTF-8 to UTF-16 code units, a character beyond the BMP as a surrogate pair.
std::u16string Utf16(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0, length; i < utf8.size(); i += length) {
        const uint32_t cp = DecodeCharacter(utf8, i, &length);
        if (cp < 0x10000) {
            out.push_back(char16_t(cp));
        } else {
            // A character above the BMP is split into a high and a low surrogate. For example,
            // U+1F600 gives 0xF600 after the subtraction, so 0xD800 + 0x3D = 0xD83D and 0xDC00 +
            // 0x200 = 0xDE00.
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

// One block of a version resource: length, value length, type, key, value,
// children, each part starting on a 32-bit boundary of the resource.
class Block {
public:
    // The header is a zero length (filled in by Bytes), a zero value length, the type and the key
    // with its terminating zero. Type 1 marks a text value and type 0 a binary one.
    Block(const std::u16string& key, uint16_t type) { Put16(0), Put16(0), Put16(type), PutText(key); }
    // For a binary value the value length is the byte count the caller gives, for example 52 for
    // the fixed part.
    void Value(const std::vector<uint8_t>& bytes, uint16_t valueLength) {
        Align();
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        Set16(2, valueLength);
    }
    // For example, "Setup" is stored as 12 bytes, and its value length is 6.
    void TextValue(const std::u16string& text) {
        Align();
        size_t start = bytes_.size();
        PutText(text);
        Set16(2, uint16_t((bytes_.size() - start) / 2));  // in characters, with the terminating zero
    }
    // Each child starts on a 4-byte boundary of the parent. The child's own Bytes already carry
    // its length, so children must be complete before they are added.
    void Child(const Block& child) {
        Align();
        std::vector<uint8_t> b = child.Bytes();
        bytes_.insert(bytes_.end(), b.begin(), b.end());
    }
    // The length counts this block's bytes only. Padding after the block is written by the
    // parent's next Align, not counted here.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b = bytes_;
        b[0] = uint8_t(b.size()), b[1] = uint8_t(b.size() >> 8);
        return b;
    }

private:
    void Put16(uint16_t v) { bytes_.push_back(uint8_t(v)), bytes_.push_back(uint8_t(v >> 8)); }
    void Set16(size_t at, uint16_t v) { bytes_[at] = uint8_t(v), bytes_[at + 1] = uint8_t(v >> 8); }
    void PutText(const std::u16string& s) {
        for (char16_t c : s) Put16(uint16_t(c));
        Put16(0);
    }
    void Align() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    std::vector<uint8_t> bytes_;
};

// Little-endian, like every field of the resource.
void Put32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

// Every text field is UTF-8. The defaults below fill in what the project leaves out.
ProgramIdentity IdentityOf(const core::DataGroup& tree) {
    ProgramIdentity id;
    id.executionLevel = Setting(tree, "ExecutionLevel");
    if (id.executionLevel.empty()) {
        // An administrator gets one prompt and a full token for the install;
        // a standard user still sees the menu.
        // A per-user install needs no rights at all.
        const core::DataValue* installs = tree.FindValue("UseInstaller");
        // Unless the project sets ExecutionLevel, only an installing project that is not per-user
        // gets "highestAvailable"; a project without UseInstaller, or one installing per user,
        // gets "asInvoker".
        const bool perUser = Setting(tree, "InstallScope") == "per-user";
        id.executionLevel = installs && installs->Bool() && !perUser ? "highestAvailable" : "asInvoker";
    }
    id.productName = Translated(tree, Setting(tree, "ApplicationName"));
    id.publisher = Translated(tree, Setting(tree, "Publisher"));
    id.version = Setting(tree, "Version");
    if (id.version.empty()) id.version = "1.0";
    id.description = Translated(tree, Setting(tree, "Description"));
    // The description falls back to the translated product name, so it is empty only when both
    // are.
    if (id.description.empty()) id.description = id.productName;
    id.copyright = Translated(tree, Setting(tree, "Copyright"));
    if (id.copyright.empty() && !id.publisher.empty()) id.copyright = "Copyright (C) " + id.publisher;
    return id;
}

// Each placeholder of the manifest template is replaced wherever it occurs. The values are
// inserted as given, without XML escaping.
std::string ProgramManifest(const std::string& programName, const std::string& executionLevel) {
    return Replaced(Replaced(kManifestTemplate, "@DISC_PROGRAM_NAME@", programName), "@DISC_EXECUTION_LEVEL@",
                    executionLevel);
}

std::vector<uint8_t> VersionResource(const ProgramIdentity& identity) {
    uint16_t v[4];
    // A version that does not parse still stands as text in FileVersion and ProductVersion; only
    // the numeric fields fall back to 1.0.0.0.
    if (!ParseFileVersion(identity.version, v)) v[0] = 1, v[1] = v[2] = v[3] = 0;
    std::vector<uint8_t> fixed;
    Put32(&fixed, 0xFEEF04BD);                 // signature
    Put32(&fixed, 0x00010000);                 // structure version
    // Each version is two 32-bit halves, major and minor in the first. For example, "2.5" gives
    // 0x00020005 and 0x00000000.
    Put32(&fixed, uint32_t(v[0]) << 16 | v[1]);  // file version
    Put32(&fixed, uint32_t(v[2]) << 16 | v[3]);
    Put32(&fixed, uint32_t(v[0]) << 16 | v[1]);  // product version
    Put32(&fixed, uint32_t(v[2]) << 16 | v[3]);
    Put32(&fixed, 0x3F);                       // flags mask
    Put32(&fixed, 0);                          // flags
    Put32(&fixed, 0x00040004);                 // VOS_NT_WINDOWS32
    Put32(&fixed, 1);                          // VFT_APP
    Put32(&fixed, 0);                          // subtype
    Put32(&fixed, 0), Put32(&fixed, 0);        // date

    // Language neutral, texts in Unicode (code page 1200).
    Block table(u"000004b0", 1);
    const std::pair<const char16_t*, std::string> strings[] = {
        {u"CompanyName", identity.publisher},        {u"FileDescription", identity.description},
        {u"FileVersion", identity.version},          {u"InternalName", "Setup"},
        {u"LegalCopyright", identity.copyright},     {u"OriginalFilename", "Setup.exe"},
        {u"ProductName", identity.productName},      {u"ProductVersion", identity.version},
    };
    for (const auto& [key, value] : strings) {
        // Empty texts get no entry at all rather than an empty one.
        if (value.empty()) continue;
        Block s(key, 1);
        s.TextValue(Utf16(value));
        table.Child(s);
    }
    Block stringInfo(u"StringFileInfo", 1);
    stringInfo.Child(table);
    Block translation(u"Translation", 0);
    // These are the same language 0 and code page 0x04B0 as the table's key, as two little-endian
    // 16-bit values.
    std::vector<uint8_t> langCodePage = {0x00, 0x00, 0xB0, 0x04};
    translation.Value(langCodePage, 4);
    Block varInfo(u"VarFileInfo", 1);
    varInfo.Child(translation);

    Block root(u"VS_VERSION_INFO", 0);
    // The fixed part is 13 32-bit fields, 52 bytes. It is the root's binary value, and
    // StringFileInfo and VarFileInfo follow it as children.
    root.Value(fixed, uint16_t(fixed.size()));
    root.Child(stringInfo);
    root.Child(varInfo);
    return root.Bytes();
}

}  // namespace disctool
