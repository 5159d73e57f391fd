// disctool tree: dump a tree file, and convert it to and from a lossless JSON form.
//
// JSON form: {"name": N, "groups": [GROUP...], "values": [VALUE...]}, where a
// VALUE is {"name": N, "type": CODE, ...payload} and list items are the same
// without a name. Texts and names map each byte to the code point of the same
// number (U+0000..U+00FF), so every byte string survives and ANSI letters read
// naturally. Payloads: text "value"; binary "base64"; numbers "value" (code 3
// signed, the others unsigned; code 9 true/false or, for other bytes, the
// number); records "hex"; list "items"; group "group"; GUID "value" as braced
// text; codes 0 and above 18 carry nothing.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/data_group.h"
#include "core/exceptions.h"
#include "tools/disctool/ansi_text.h"
#include "tools/disctool/arguments.h"
#include "tools/disctool/commands.h"
#include "tools/disctool/input_file.h"

using core::BinaryBuffer;
using core::DataGroup;
using core::DataValue;
using nlohmann::ordered_json;

namespace disctool {

namespace {

// Printed to stderr with exit code 2 on a wrong call, and to stdout with exit code 0 when help is
// asked for.
const char kTreeUsage[] =
    "usage: disctool tree dump FILE\n"
    "       disctool tree to-json FILE [OUT.json]\n"
    "       disctool tree from-json JSON OUT\n"
    "\n"
    "  dump       print the tree as indented text: names, type codes and values\n"
    "             (binaries as their size and the first bytes in hex)\n"
    "  to-json    write the tree as lossless JSON (to standard output by default)\n"
    "  from-json  write the tree file that a JSON form describes\n";

const char* CodeName(uint32_t code) {
    // Indexed by type code. Codes 5 and 6, 7 and 8, and 10 and 12 share a name, and codes above 18
    // read as "unknown".
    static const char* const names[] = {"empty",   "text",   "binary",   "int32",    "uint32",
                                        "num16",   "num16",  "num8",     "num8",     "bool",
                                        "num64",   "num32",  "num64",    "record16", "record8",
                                        "record16", "list",  "group",    "guid"};
    return code <= 18 ? names[code] : "unknown";
}

// Reads a whole file into bytes. On failure it sets why and returns false.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why) {
    // A missing file is let through, so that opening it below reports the system's reason through
    // errno.
    if (std::string not_file = NotAFile(path); !not_file.empty() && not_file != kNoSuchFile) {
        *why = not_file;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    // The stream is binary, so the bytes arrive exactly as stored.
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The limit keeps the size within the uint32_t that LoadTree passes to BinaryBuffer.
    if (bytes->size() > 0xFFFFFFF0u) {
        *why = "larger than 4 GB";
        return false;
    }
    return true;
}

// Reads a tree file; on failure prints one line naming the file and the byte offset.
bool LoadTree(const std::string& path, DataGroup* tree, std::vector<uint8_t>* bytes) {
    std::string why;
    if (!ReadWholeFile(path, bytes, &why)) {
        Fail("%s: %s", path.c_str(), why.c_str());
        return false;
    }
    BinaryBuffer in(bytes->data(), uint32_t(bytes->size()), true);
    core::TreeReadError error;
    try {
        // ReadFrom reports a structural fault through error, with its offset. An HException raised
        // while reading is reported below as the record ending early at the current read position.
        if (!tree->ReadFrom(in, &error)) {
            Fail("%s: not a valid tree file: %s at byte %u", path.c_str(), error.reason.c_str(), error.offset);
            return false;
        }
    } catch (const core::HException&) {
        Fail("%s: not a valid tree file: record ends early at byte %u (file has %zu bytes)", path.c_str(),
             in.ReadPosition(), bytes->size());
        return false;
    }
    // The tree is a single record. Bytes after it are not an error; they only draw a warning.
    if (in.ReadPosition() != bytes->size())
        std::fprintf(stderr, "disctool: %s: warning: %zu bytes after the tree record are ignored\n", path.c_str(),
                     bytes->size() - in.ReadPosition());
    return true;
}

// Lowercase, two digits per byte: {0x0A, 0xFF} gives "0aff".
std::string Hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// ---- dump ----

std::string Quoted(const std::string& bytes) {
    // Wraps bytes in double quotes for the dump. Quote and backslash are escaped, control bytes
    // and 0x7F become \xNN, and bytes from 0x80 up become their two-byte UTF-8 letter.
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x80) {
            // Shown as the Latin-1 letter, as in the JSON form.
            out += char(0xC0 | (c >> 6));
            // Example: 0xE9 gives C3 A9, the UTF-8 form of U+00E9.
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

void DumpGroup(const DataGroup& g, int depth);

void DumpValue(const DataValue& v, int depth, const std::string& label) {
    std::string pad(size_t(depth) * 2, ' ');
    // Each line holds the indent, the label, the type code and its name in brackets, then the
    // payload.
    std::printf("%s%s [%u %s]", pad.c_str(), label.c_str(), v.Type(), CodeName(v.Type()));
    switch (v.Type()) {
    case core::kVtText: std::printf(" %s\n", Quoted(*v.TextObject()).c_str()); break;
    case core::kVtBinary: {
        const BinaryBuffer* b = v.Binary();
        // Binaries show their size and at most their first 16 bytes in hex, with "..." when more
        // follow.
        size_t shown = b->Size() < 16 ? b->Size() : 16;
        std::printf(" %u bytes%s%s%s\n", b->Size(), shown ? ": " : "", Hex(b->Data(), shown).c_str(),
                    shown < b->Size() ? "..." : "");
        break;
    }
    case core::kVtInt32: std::printf(" %d\n", v.Int()); break;
    // 0 and 1 print as false and true; any other byte prints as its number, as in the JSON form.
    case core::kVtBool: std::printf(" %s\n", v.Byte() == 0 ? "false" : v.Byte() == 1 ? "true" : std::to_string(v.Byte()).c_str()); break;
    case core::kVtRecord16a: case core::kVtRecord8: case core::kVtRecord16b:
        // Records print all their bytes; RecordWidth gives the count for the type.
        std::printf(" %s\n", Hex(v.Record(), core::RecordWidth(v.Type())).c_str());
        break;
    case core::kVtList: {
        std::printf(" %zu items\n", v.GetList()->size());
        size_t i = 0;
        // List items are labelled by index, "[0]", "[1]" and so on, one level deeper.
        for (const DataValue& item : *v.GetList()) DumpValue(item, depth + 1, "[" + std::to_string(i++) + "]");
        break;
    }
    case core::kVtGroup:
        std::printf("\n");
        DumpGroup(*v.Group(), depth + 1);
        break;
    case core::kVtGuid: std::printf(" %s\n", v.Guid()->ToString().c_str()); break;
    default:
        // Other codes with a slot width are printed as unsigned numbers; codes without one carry
        // nothing.
        if (core::SlotWidth(v.Type()))
            std::printf(" %llu\n", static_cast<unsigned long long>(v.Number()));
        else
            std::printf("\n");
        break;
    }
}

// Indentation is two spaces per level. Group values recurse back here through DumpValue, so nested
// groups indent further.
void DumpGroup(const DataGroup& g, int depth) {
    std::string pad(size_t(depth) * 2, ' ');
    std::printf("%sgroup %s: %zu groups, %zu values\n", pad.c_str(), Quoted(g.Name()).c_str(), g.Children().size(),
                g.ValueCount());
    // Child groups are printed before values, each in the order its container iterates.
    for (const auto& [key, child] : g.Children()) DumpGroup(*child, depth + 1);
    for (const auto& [key, value] : g.Values()) DumpValue(value, depth + 1, Quoted(key));
}

// ---- JSON ----

std::string BytesToJsonText(const std::string& bytes) { return BytesToLatin1Utf8(bytes); }

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const uint8_t* p, size_t n) {
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    // Each full 3-byte group gives 4 characters: "abc" gives "YWJj".
    for (; i + 2 < n; i += 3) {
        uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    // A tail of 1 or 2 bytes is padded with '=': "a" gives "YQ==" and "ab" gives "YWI=".
    if (i < n) {
        uint32_t v = uint32_t(p[i]) << 16;
        if (i + 1 < n) v |= uint32_t(p[i + 1]) << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

ordered_json GroupToJson(const DataGroup& g);

ordered_json ValueToJson(const DataValue& v) {
    ordered_json j;
    j["type"] = v.Type();
    switch (v.Type()) {
    case core::kVtText: j["value"] = BytesToJsonText(*v.TextObject()); break;
    case core::kVtBinary: j["base64"] = Base64(v.Binary()->Data(), v.Binary()->Size()); break;
    case core::kVtInt32: j["value"] = v.Int(); break;
    case core::kVtBool:
        // Bytes 0 and 1 become JSON booleans. Any other byte stays a number, so it survives the
        // round trip.
        if (v.Byte() <= 1)
            j["value"] = v.Byte() == 1;
        else
            j["value"] = v.Byte();
        break;
    case core::kVtRecord16a: case core::kVtRecord8: case core::kVtRecord16b:
        j["hex"] = Hex(v.Record(), core::RecordWidth(v.Type()));
        break;
    case core::kVtList: {
        ordered_json items = ordered_json::array();
        for (const DataValue& item : *v.GetList()) items.push_back(ValueToJson(item));
        j["items"] = std::move(items);
        break;
    }
    case core::kVtGroup: j["group"] = GroupToJson(*v.Group()); break;
    case core::kVtGuid: j["value"] = v.Guid()->ToString(); break;
    default:
        // Fixed-width numbers are written unsigned; codes without a slot width get only their
        // "type".
        if (core::SlotWidth(v.Type())) j["value"] = v.Number();
        break;
    }
    return j;
}

ordered_json GroupToJson(const DataGroup& g) {
    ordered_json j;
    // Names go through the byte-to-code-point mapping, so any byte string, even one that is not
    // UTF-8, becomes valid JSON text.
    j["name"] = BytesToJsonText(g.Name());
    ordered_json groups = ordered_json::array();
    for (const auto& [key, child] : g.Children()) groups.push_back(GroupToJson(*child));
    j["groups"] = std::move(groups);
    ordered_json values = ordered_json::array();
    for (const auto& [key, value] : g.Values()) {
        ordered_json v;
        v["name"] = BytesToJsonText(key);
        // update merges type and payload after name, so each value object reads name, type,
        // payload.
        v.update(ValueToJson(value));
        values.push_back(std::move(v));
    }
    j["values"] = std::move(values);
    return j;
}

// Errors while reading the JSON form carry the place they refer to.
struct JsonError {
    // where is a path such as "$.groups[0].values[2].value"; what completes the sentence that
    // follows it.
    std::string where, what;
};

// Every reading error leaves by this exception, which TreeFromJson turns into a single message.
[[noreturn]] void Throw(const std::string& where, const std::string& what) { throw JsonError{where, what}; }

// Reverses the byte mapping. ASCII stays as it is; a two-byte sequence with a lead of C0 to C3
// becomes one byte; anything longer is rejected.
std::string JsonTextToBytes(const ordered_json& j, const std::string& where) {
    if (!j.is_string()) Throw(where, "must be a text");
    const std::string& s = j.get_ref<const std::string&>();
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out += char(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size() && c <= 0xC3) {
            // Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
            out += char(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            ++i;
        } else {
            Throw(where, "holds a character above U+00FF (texts are byte strings: one character per byte)");
        }
    }
    return out;
}

std::string Name(const ordered_json& j, const std::string& where) {
    if (!j.contains("name")) Throw(where, "has no \"name\"");
    std::string name = JsonTextToBytes(j["name"], where + ".name");
    // Names holding a NUL byte or longer than kMaxTreeName bytes are rejected.
    if (name.find('\0') != std::string::npos) Throw(where + ".name", "holds a NUL byte");
    if (name.size() > core::kMaxTreeName) Throw(where + ".name", "is longer than 1023 bytes");
    return name;
}

int DecodeBase64Char(char c) {
    // NUL is tested first because strchr would otherwise find the alphabet's terminating NUL.
    const char* p = c ? std::strchr(kBase64, c) : nullptr;
    return p ? int(p - kBase64) : -1;
}

std::vector<uint8_t> FromBase64(const std::string& s, const std::string& where) {
    if (s.size() % 4) Throw(where, "is not base64 (length not a multiple of 4)");
    std::vector<uint8_t> out;
    out.reserve(s.size() / 4 * 3);
    for (size_t i = 0; i < s.size(); i += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k) {
            // '=' counts as padding only in the last group of four: at position 3, or at position
            // 2 when position 3 is also '='. Any other '=' fails as an unknown character.
            bool padding = s[i + k] == '=' && i + 4 == s.size() && k >= 2 && (k == 3 || s[i + 3] == '=');
            v[k] = padding ? 0 : DecodeBase64Char(s[i + k]);
            if (v[k] < 0) Throw(where, "is not base64");
        }
        uint32_t word = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
        out.push_back(uint8_t(word >> 16));
        // Padding shortens the last group: "YQ==" gives one byte and "YWI=" gives two.
        if (s[i + 2] != '=') out.push_back(uint8_t(word >> 8));
        if (s[i + 3] != '=') out.push_back(uint8_t(word));
    }
    return out;
}

std::vector<uint8_t> FromHex(const ordered_json& j, size_t width, const std::string& where) {
    // A record must be exactly twice its width in hex digits, in either letter case.
    if (!j.is_string() || j.get_ref<const std::string&>().size() != width * 2)
        Throw(where, "must be " + std::to_string(width * 2) + " hex digits");
    const std::string& s = j.get_ref<const std::string&>();
    std::vector<uint8_t> out(width);
    for (size_t i = 0; i < width; ++i) {
        auto digit = [&](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            Throw(where, "must be hex digits");
        };
        out[i] = uint8_t(digit(s[2 * i]) * 16 + digit(s[2 * i + 1]));
    }
    return out;
}

void JsonToGroup(const ordered_json& j, DataGroup* g, const std::string& where, int depth);

DataValue JsonToValue(const ordered_json& j, const std::string& where, int depth) {
    if (!j.is_object()) Throw(where, "must be an object");
    // Depth grows by one for each list item and nested group value. Values held directly in a
    // group are read at the group's own depth.
    if (depth >= int(core::kMaxTreeDepth) - 1) Throw(where, "nests deeper than 256");
    // The type must be an unsigned JSON integer; floats, negatives and texts fail here.
    if (!j.contains("type") || !j["type"].is_number_unsigned() || j["type"].get<uint64_t>() > 255)
        Throw(where + ".type", "must be a type code from 0 to 255");
    uint32_t code = j["type"].get<uint32_t>();
    DataValue v;
    // need fetches a payload key, or fails naming the key and the type code.
    auto need = [&](const char* key) -> const ordered_json& {
        if (!j.contains(key)) Throw(where, std::string("has no \"") + key + "\" for type " + std::to_string(code));
        return j[key];
    };
    switch (code) {
    case core::kVtEmpty: break;
    case core::kVtText: v.SetText(JsonTextToBytes(need("value"), where + ".value")); break;
    case core::kVtBinary: {
        const ordered_json& b = need("base64");
        if (!b.is_string()) Throw(where + ".base64", "must be a text");
        std::vector<uint8_t> bytes = FromBase64(b.get_ref<const std::string&>(), where + ".base64");
        v.SetBinary(BinaryBuffer(bytes.data(), uint32_t(bytes.size())));
        break;
    }
    case core::kVtInt32: {
        const ordered_json& n = need("value");
        if (!n.is_number_integer() || n.get<int64_t>() < INT32_MIN || n.get<int64_t>() > INT32_MAX)
            Throw(where + ".value", "must be a signed 32-bit integer");
        v.SetInt32(int32_t(n.get<int64_t>()));
        break;
    }
    case core::kVtBool: {
        const ordered_json& n = need("value");
        // The bool code takes true or false, or a byte value up to 255 stored as a plain number
        // under the same code, as ValueToJson writes other bytes.
        if (n.is_boolean())
            v.SetBool(n.get<bool>());
        else if (n.is_number_unsigned() && n.get<uint64_t>() <= 255)
            v.SetNumber(code, n.get<uint64_t>());
        else
            Throw(where + ".value", "must be true, false or a byte value");
        break;
    }
    case core::kVtRecord16a: case core::kVtRecord8: case core::kVtRecord16b:
        v.SetRecord(code, FromHex(need("hex"), core::RecordWidth(code), where + ".hex").data());
        break;
    case core::kVtList: {
        const ordered_json& items = need("items");
        if (!items.is_array()) Throw(where + ".items", "must be an array");
        DataValue::List list;
        list.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            list.push_back(JsonToValue(items[i], where + ".items[" + std::to_string(i) + "]", depth + 1));
        v.SetList(std::move(list));
        break;
    }
    case core::kVtGroup: {
        DataGroup inner;
        JsonToGroup(need("group"), &inner, where + ".group", depth + 1);
        v.SetGroup(inner);
        v.Group()->SetName(inner.Name());
        break;
    }
    case core::kVtGuid: {
        const ordered_json& t = need("value");
        if (!t.is_string()) Throw(where + ".value", "must be a braced GUID text");
        try {
            v.SetGuid(core::CQmGUID(t.get_ref<const std::string&>()));
        } catch (const core::CQmException&) {
            Throw(where + ".value", "is not a braced GUID text");
        }
        break;
    }
    default:
        if (uint32_t width = core::SlotWidth(code)) {
            const ordered_json& n = need("value");
            // The largest value for the slot: width 2 gives 65535. Width 8 is handled apart,
            // because shifting a 64-bit 1 by 64 bits is undefined.
            uint64_t limit = width == 8 ? UINT64_MAX : (uint64_t(1) << (8 * width)) - 1;
            if (!n.is_number_unsigned() || n.get<uint64_t>() > limit)
                Throw(where + ".value", "must be an unsigned " + std::to_string(8 * width) + "-bit integer");
            v.SetNumber(code, n.get<uint64_t>());
        } else {
            // Codes with no slot width and no case above are kept as their bare code, so they
            // survive the round trip.
            v.SetUnknown(code);
        }
        break;
    }
    return v;
}

void JsonToGroup(const ordered_json& j, DataGroup* g, const std::string& where, int depth) {
    if (!j.is_object()) Throw(where, "must be an object");
    if (depth >= int(core::kMaxTreeDepth) - 1) Throw(where, "nests deeper than 256");
    g->SetName(Name(j, where));
    // A missing "groups" or "values" member means there are none.
    if (j.contains("groups")) {
        const ordered_json& groups = j["groups"];
        if (!groups.is_array()) Throw(where + ".groups", "must be an array");
        for (size_t i = 0; i < groups.size(); ++i) {
            std::string at = where + ".groups[" + std::to_string(i) + "]";
            // The name is read before the child is created so that AddChild receives it; the
            // recursive call sets it once more.
            std::string name = Name(groups[i], at);
            JsonToGroup(groups[i], g->AddChild(name), at, depth + 1);
        }
    }
    if (j.contains("values")) {
        const ordered_json& values = j["values"];
        if (!values.is_array()) Throw(where + ".values", "must be an array");
        for (size_t i = 0; i < values.size(); ++i) {
            std::string at = where + ".values[" + std::to_string(i) + "]";
            std::string name = Name(values[i], at);
            // A repeated value name replaces the earlier one, so the last in the array wins.
            g->Values().insert_or_assign(name, JsonToValue(values[i], at, depth));
        }
    }
}

bool WriteFileAtomically(const std::string& path, const BinaryBuffer& bytes) {
    // The bytes go to path + ".tmp" first and are renamed onto path only after a successful flush.
    // The temporary file is removed when the flush or the rename fails.
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
        if (!out.flush()) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int TreeDump(const std::string& path) {
    DataGroup tree;
    std::vector<uint8_t> bytes;
    if (!LoadTree(path, &tree, &bytes)) return 1;
    DumpGroup(tree, 0);
    return 0;
}

int TreeToJson(const std::string& path, const char* outPath) {
    DataGroup tree;
    std::vector<uint8_t> bytes;
    if (!LoadTree(path, &tree, &bytes)) return 1;
    BinaryBuffer again;
    // Writing the loaded tree again and comparing it with the input shows whether reading changed
    // anything: a different order or a repeated name gives different bytes. Trailing bytes were
    // already warned about by LoadTree.
    tree.WriteTo(again);
    if (again.Size() > bytes.size() || std::memcmp(again.Data(), bytes.data(), again.Size()) != 0)
        std::fprintf(stderr,
                     "disctool: %s: warning: the file is not in the order the writer uses (or repeats a name); "
                     "the JSON shows the tree as the runtime reads it\n",
                     path.c_str());
    // One tab per nesting level.
    std::string text = GroupToJson(tree).dump(1, '\t') + "\n";
    if (!outPath) {
        // Without OUT, the JSON goes to standard output.
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    BinaryBuffer out(text.data(), uint32_t(text.size()));
    if (!WriteFileAtomically(outPath, out)) return Fail("%s: cannot be written", outPath);
    return 0;
}

int TreeFromJson(const std::string& jsonPath, const std::string& outPath) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadWholeFile(jsonPath, &bytes, &why)) return Fail("%s: %s", jsonPath.c_str(), why.c_str());
    // Parsing runs with exceptions off; a parse failure shows as a discarded value.
    ordered_json j = ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded()) return Fail("%s: not valid JSON", jsonPath.c_str());
    DataGroup tree;
    try {
        // Reading starts at "$" with depth 0. The first JsonError ends the conversion, and nothing
        // is written.
        JsonToGroup(j, &tree, "$", 0);
    } catch (const JsonError& e) {
        return Fail("%s: %s %s", jsonPath.c_str(), e.where.c_str(), e.what.c_str());
    }
    BinaryBuffer out;
    if (!tree.WriteTo(out)) return Fail("%s: the tree does not fit in 4 GB", outPath.c_str());
    if (!WriteFileAtomically(outPath, out)) return Fail("%s: cannot be written", outPath.c_str());
    return 0;
}

}  // namespace

int RunTree(int argc, char** argv) {
    // Fewer than two arguments means no subcommand: usage goes to stderr with exit code 2.
    if (argc < 2) return std::fputs(kTreeUsage, stderr), 2;
    if (Arguments(argc, argv).WantsHelp()) return std::fputs(kTreeUsage, stdout), 0;
    // argv[1] is the subcommand and argv[2] onward are its operands, so dump needs an argc of
    // exactly 3.
    std::string sub = argv[1];
    if (sub == "dump" && argc == 3) return TreeDump(argv[2]);
    if (sub == "to-json" && (argc == 3 || argc == 4)) return TreeToJson(argv[2], argc == 4 ? argv[3] : nullptr);
    if (sub == "from-json" && argc == 4) return TreeFromJson(argv[2], argv[3]);
    std::fputs(kTreeUsage, stderr);
    return 2;
}

}  // namespace disctool
