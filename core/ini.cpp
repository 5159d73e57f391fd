/*
 * Builds a tree of IniGroup nodes from a configuration file and turns text files into the compiled
 * form. IniParser reads the stream line by line; it deciphers each line when the compiled mark is
 * present, expands its macros, then splits it with NextIniToken into statements that create
 * groups, macros, entries and attributes. Paths such as "A/B/key" reach groups and entries through
 * Walk. CompileIni runs the same tokenizer over source text, replaces the keywords with one-byte
 * forms and enciphers each line with IniCipher behind a two-byte length, ending with a zero
 * length.
 */
#include "core/ini.h"

#include <cstdio>
#include <cstring>

#include "core/decimal.h"
#include "core/mount_table.h"
#include "core/text.h"

namespace core {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

const char kMacroKeyword[] = "Macro";
const char kGroupKeyword[] = "Group";
const char kCompiledMacro[] = "\x02";
const char kCompiledGroup[] = "\x01";

}  // namespace

// ---- entries and groups ----

std::string IniEntry::GetAttribute(std::string_view key) const {
    for (const auto& [k, v] : attributes_)
        if (EqualsNoCase(k, key)) return v;
    return std::string();
}

// An existing key, matched without case, keeps its first spelling and only gets the new value; a
// new key is appended, so the list holds one pair per key in the order the keys first came.
void IniEntry::SetAttribute(std::string_view key, std::string_view value) {
    for (auto& [k, v] : attributes_)
        if (EqualsNoCase(k, key)) {
            v = value;
            return;
        }
    attributes_.emplace_back(std::string(key), std::string(value));
}

// Entries and children are destroyed through their unique_ptrs, so pointers from FindEntry or
// SetEntry into this group become invalid; the name and the parent link stay.
void IniGroup::Clear() {
    entries_.clear();
    macros_.clear();
    children_.clear();
}

// Searches depth first through this group's entries and then every descendant, comparing pointers
// only.
bool IniGroup::Holds(const IniEntry* entry) const {
    for (const auto& e : entries_)
        if (e.get() == entry) return true;
    for (const auto& child : children_)
        if (child->Holds(entry)) return true;
    return false;
}

// Looks only at direct children, by name without case; the first match wins.
IniGroup* IniGroup::FindChild(std::string_view name) {
    for (auto& child : children_)
        if (EqualsNoCase(child->name_, name)) return child.get();
    return nullptr;
}

// An existing group is found through FindGroup; otherwise a new child with this group as parent is
// appended.
IniGroup* IniGroup::GetOrCreateGroup(std::string_view name) {
    if (IniGroup* found = FindGroup(name)) return found;
    children_.push_back(std::make_unique<IniGroup>(std::string(name), this));
    return children_.back().get();
}

// Example: "A/B\key" finds or creates A, then B inside it, and sets last to "key". A path without
// a separator returns this group with the whole path as last. Without create, a group missing on
// the way gives nullptr.
IniGroup* IniGroup::Walk(std::string_view path, bool create, std::string_view* last) {
    IniGroup* group = this;
    for (;;) {
        size_t at = 0;
        while (at < path.size() && !IsSeparator(path[at])) ++at;
        if (at == path.size()) break;
        std::string_view part = path.substr(0, at);
        IniGroup* next = group->FindChild(part);
        if (!next) {
            if (!create) return nullptr;
            group->children_.push_back(std::make_unique<IniGroup>(std::string(part), group));
            next = group->children_.back().get();
        }
        group = next;
        path = path.substr(at + 1);
    }
    *last = path;
    return group;
}

// The last component names a group here, so "A/B" is child B of child A.
IniGroup* IniGroup::FindGroup(std::string_view path) {
    std::string_view last;
    IniGroup* holder = Walk(path, false, &last);
    return holder ? holder->FindChild(last) : nullptr;
}

// Entry names match without case, and the first such entry in the holding group is returned.
IniEntry* IniGroup::FindEntry(std::string_view path) {
    std::string_view last;
    IniGroup* holder = Walk(path, false, &last);
    if (!holder) return nullptr;
    for (auto& entry : holder->entries_)
        if (EqualsNoCase(entry->Name(), last)) return entry.get();
    return nullptr;
}

bool IniGroup::HasEntry(std::string_view path) { return FindEntry(path) != nullptr; }

std::string IniGroup::GetEntryString(std::string_view path) {
    IniEntry* entry = FindEntry(path);
    return entry ? entry->Value() : std::string();
}

int32_t IniGroup::GetEntryInt(std::string_view path) {
    IniEntry* entry = FindEntry(path);
    return entry ? ParseDecimalInt32(entry->Value()) : 0;
}

// Creates every missing group on the path, then overwrites the value of an existing entry of that
// name, keeping its attributes, or appends a new entry. The pointer stays valid until the holding
// group is cleared.
IniEntry* IniGroup::SetEntry(std::string_view path, std::string_view value) {
    std::string_view last;
    IniGroup* holder = Walk(path, true, &last);
    for (auto& entry : holder->entries_)
        if (EqualsNoCase(entry->Name(), last)) {
            entry->SetValue(std::string(value));
            return entry.get();
        }
    holder->entries_.push_back(std::make_unique<IniEntry>(std::string(last), std::string(value)));
    return holder->entries_.back().get();
}

// ---- tokens ----

bool NextIniToken(std::string_view line, size_t* position, IniToken* token) {
    // Spaces, tabs, commas and parentheses between tokens are skipped; when only those remain,
    // position moves to the end and false is returned.
    size_t i = *position;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',' || line[i] == '(' || line[i] == ')'))
        ++i;
    if (i >= line.size()) {
        *position = i;
        return false;
    }
    token->text.clear();
    token->begin = i;
    token->quoted = line[i] == '"';
    // Bytes beyond kIniLineLimit are dropped, but scanning goes on, so position still passes the
    // whole token.
    auto append = [token](char c) {
        if (token->text.size() < kIniLineLimit) token->text += c;
    };
    // Quoted text runs to the next quote or to the end of the line and keeps blanks and commas;
    // the quotes are not part of the text.
    if (token->quoted) {
        ++i;
        while (i < line.size() && line[i] != '"') {
            // A tilde escapes the next byte: "~n" gives a line feed, "~r" a carriage return, and
            // any other byte stands for itself, including a quote. A tilde that ends the line is
            // dropped.
            if (line[i] == '~' && i + 1 < line.size()) {
                char n = line[i + 1];
                append(n == 'r' ? '\r' : n == 'n' ? '\n' : n);
                i += 2;
            } else if (line[i] == '~') {
                ++i;
            } else {
                append(line[i++]);
            }
        }
        if (i < line.size()) ++i;  // the closing quote
    } else if (line[i] == '=') {
        // An equals sign is always a token of its own, so "a=b" gives "a", "=" and "b".
        token->text.assign(1, '=');
        ++i;
    } else {
        while (i < line.size()) {
            char c = line[i];
            if (c == ' ' || c == '\t' || c == ',' || c == ')') {
                // The separator that ends the token is consumed, so position points past it.
                token->end = i;
                *position = i + 1;
                return true;
            }
            // An equals sign ends the token without being consumed, so the next call returns it as
            // "=".
            if (c == '=') break;
            if (c == '~' && i + 1 < line.size()) {
                char n = line[i + 1];
                append(n == 'r' ? '\r' : n == 'n' ? '\n' : n);
                i += 2;
            } else if (c == '~') {
                ++i;
            } else {
                append(c);
                ++i;
            }
        }
    }
    token->end = i;
    *position = i;
    return true;
}

// ---- cipher ----

namespace {

// The key text of compiled files: only files compiled with the same text read back.
constexpr char kIniKeyText[] = "Trelvo/Autorun configuration v1.0!!";
static_assert(sizeof kIniKeyText - 1 == 35, "the key text is 35 bytes");

}  // namespace

// Built once, on the first call, through a function-local static; later calls return the same
// object. The first pass folds the first 16 bytes of the key text into key while updating the
// running bytes s and u. The second pass mixes every key-text byte into slot (j+k) mod 16, sixteen
// rounds over, with acc carrying state from step to step.
const IniCipher& IniCipher::Get() {
    static const IniCipher cipher = [] {
        IniCipher c{};
        const auto* T = reinterpret_cast<const uint8_t*>(kIniKeyText);
        const uint32_t L = 35;
        uint8_t s = uint8_t(L), u = uint8_t(L);
        for (uint32_t i = 0; i < 16; ++i) {
            uint8_t b = uint8_t(T[i % L] ^ uint8_t(i + 17));
            c.key[i] = b;
            s = uint8_t(s + b);
            uint8_t t = uint8_t(u ^ (b ^ s));
            s = uint8_t(s ^ t);
            u = t;
            c.key[i] = uint8_t(c.key[i] + s - u);
        }
        uint32_t acc = uint32_t(u) + s;
        for (uint32_t j = 0; j < 16; ++j)
            for (uint32_t k = 0; k < L; ++k) {
                uint8_t x = uint8_t(((uint8_t((j ^ T[k]) - j) + k) ^ (k + j) ^ acc));
                uint32_t m = (j + k) % 16;
                c.key[m] = uint8_t(uint8_t(c.key[m] + x) ^ x);
                acc = (acc + c.key[m]) ^ j;
            }
        c.s = s;
        c.u = u;
        return c;
    }();
    return cipher;
}

// The running value a grows by the key byte it selects and wraps at 16 bits. The line length n
// picks one fixed key byte for the whole line, so the same bytes encipher differently at another
// length. Each byte is undone with the same a, c and q that Encipher used at that position.
void IniCipher::Decipher(uint8_t* bytes, size_t n) const {
    uint16_t a = 0;
    for (size_t i = 0; i < n; ++i) {
        a = uint16_t(a + key[a % 16]);
        uint8_t c = uint8_t(i);
        uint8_t p = uint8_t(uint8_t(uint8_t(a) - u) + bytes[i]) ^ c;
        p = uint8_t(p - c);
        uint8_t q = uint8_t((uint8_t(c + key[n % 16]) ^ uint8_t(i)) + a);
        bytes[i] = uint8_t(uint8_t(p + s + a) ^ q);
    }
}

// Performs the steps of Decipher in reverse order, each one inverted (the xor with q, the
// subtraction of s and a, then the position mixing), so Decipher returns the original bytes for
// the same n.
void IniCipher::Encipher(uint8_t* bytes, size_t n) const {
    uint16_t a = 0;
    for (size_t i = 0; i < n; ++i) {
        a = uint16_t(a + key[a % 16]);
        uint8_t c = uint8_t(i);
        uint8_t q = uint8_t((uint8_t(c + key[n % 16]) ^ uint8_t(i)) + a);
        uint8_t p = uint8_t(uint8_t(bytes[i] ^ q) - s - a);
        bytes[i] = uint8_t(uint8_t(uint8_t(p + c) ^ c) - uint8_t(uint8_t(a) - u));
    }
}

// ---- the parser ----

class IniParser {
public:
    // root_ is the group being filled, current_ the group that statements go to, and depth_ this
    // file's inclusion level.
    IniParser(IniGroup& root, Stream& stream, int depth) : root_(root), current_(&root), stream_(stream), depth_(depth) {}

    void Run() {
        uint8_t mark[4] = {};
        // With the compiled mark, the four bytes are consumed; otherwise the stream goes back to
        // its start, so a text file loses nothing.
        compiled_ = stream_.Read(mark, 4) == 4 && std::memcmp(mark, kIniCompiledMark, 4) == 0;
        if (!compiled_) stream_.Seek(0, kSeekBegin);
        // Compiled lines carry one-byte keywords, so the words "Macro" and "Group" in a compiled
        // file are ordinary keys.
        macroKeyword_ = compiled_ ? kCompiledMacro : kMacroKeyword;
        groupKeyword_ = compiled_ ? kCompiledGroup : kGroupKeyword;
        std::string line;
        while (!stream_.IsEOF()) {
            // A read that does not move the stream (a read error such as a
            // damaged sector, or a stream that cannot go on) ends the file:
            // reading again would give the same nothing forever.
            const uint64_t before = stream_.Tell();
            if (!(compiled_ ? ReadCompiledLine(&line) : ReadTextLine(&line))) break;
            if (stream_.Tell() <= before) break;
            // Passes repeat while one replaced something, so a macro whose value names another
            // macro is expanded as well.
            for (int pass = 0; pass < kIniMacroPasses && Expand(&line); ++pass) {
            }
            Statements(line);
        }
    }

private:
    // Reads into a stack area of kIniLineLimit plus one bytes and keeps the count ReadLine
    // reports. It never fails itself, so the progress check in Run decides when reading stops.
    bool ReadTextLine(std::string* line) {
        char area[kIniLineLimit + 1];
        uint32_t n = stream_.ReadLine(area, sizeof area);
        line->assign(area, n);
        return true;
    }

    // Each record is a little-endian 16-bit length followed by that many enciphered bytes; a zero
    // length or a short read ends the file. Example: bytes 05 00 followed by five bytes form one
    // record.
    bool ReadCompiledLine(std::string* line) {
        uint8_t size[2];
        if (stream_.Read(size, 2) != 2) return false;
        size_t n = size_t(size[0]) | (size_t(size[1]) << 8);
        if (n == 0) return false;
        std::vector<uint8_t> bytes(n);
        if (stream_.Read(bytes.data(), n) != n) return false;
        IniCipher::Get().Decipher(bytes.data(), n);
        line->clear();
        // Deciphered bytes end at the first NUL, which CompileIni adds to every line, and are cut
        // at kIniLineLimit.
        for (size_t i = 0; i < n && bytes[i] != 0 && line->size() < kIniLineLimit; ++i) {
            if (bytes[i] == '~') {
                ++i;  // the compiled form drops "~" and the byte after it
                continue;
            }
            *line += char(bytes[i]);
        }
        return true;
    }

    // Searches the current group, then each parent in turn, beyond the root of this file as well.
    // Within one group the first macro of that name, without case, wins, so a later definition of
    // the same name is not seen.
    const std::string* FindMacro(std::string_view name) const {
        for (const IniGroup* g = current_; g; g = g->parent_)
            for (const auto& [k, v] : g->macros_)
                if (EqualsNoCase(k, name)) return &v;
        return nullptr;
    }

    // One pass; true when a macro was found.
    bool Expand(std::string* line) {
        // A line without "[" cannot hold a reference and is left untouched.
        if (line->find('[') == std::string::npos) return false;
        std::string out;
        bool changed = false;
        for (size_t i = 0; i < line->size();) {
            char c = (*line)[i];
            if (c != '[') {
                out += c;
                ++i;
                continue;
            }
            // An unclosed "[" takes the rest of the line as the name. Example: with macro Dir =
            // C:\App, "[Dir]\bin" becomes "C:\App\bin".
            size_t close = line->find(']', i + 1);
            size_t end = close == std::string::npos ? line->size() : close;
            std::string_view name = std::string_view(*line).substr(i + 1, end - i - 1);
            size_t next = close == std::string::npos ? end : close + 1;
            if (const std::string* value = FindMacro(name)) {
                out += *value;
                changed = true;
            } else if (!name.empty() && name[0] == '$') {
                // Names that begin with "$" are the core's own tokens, which
                // a later step replaces (the mount paths' "[$CurrentDir]" and
                // "[$$$DEFAULT$$$]"): unless a macro of that name exists, the
                // reference stays as written instead of vanishing.
                out.append(*line, i, next - i);
            }
            i = next;
        }
        // The expanded line is cut to kIniLineLimit, which also bounds a reference that grows with
        // every pass.
        if (out.size() > kIniLineLimit) out.resize(kIniLineLimit);
        *line = std::move(out);
        return changed;
    }

    // Example: "Setup path="x" run" sets entry Setup to "true" in the current group, then
    // attributes path = x and run = true on it. Only the first pair of a line makes an entry;
    // keywords and braces before it leave that role to the next key.
    void Statements(const std::string& line) {
        size_t pos = 0;
        bool firstPair = true;
        IniToken token, next;
        while (NextIniToken(line, &pos, &token)) {
            const std::string& t = token.text;
            // A token that starts with ";" ends the line as a comment, also after other
            // statements.
            if (!t.empty() && t[0] == ';') return;
            if (t == macroKeyword_) {
                IniToken name, value;
                if (!NextIniToken(line, &pos, &name) || !NextIniToken(line, &pos, &value)) return;
                // Macros go to the group being parsed, not to current_, so a macro defined inside
                // braces is seen from every group of the file. A missing name or value drops the
                // statement.
                root_.macros_.emplace_back(name.text, value.text);
                continue;
            }
            if (t == groupKeyword_) {
                // The name stays in pending_ for a later "{", even when the line ends after it;
                // the token that follows is consumed, and only "from" gives it a meaning.
                if (!NextIniToken(line, &pos, &token)) return;
                pending_ = token.text;
                if (!NextIniToken(line, &pos, &token)) return;
                if (EqualsNoCase(token.text, "from")) {
                    if (!NextIniToken(line, &pos, &token)) return;
                    IniGroup* child = current_->GetOrCreateGroup(pending_);
                    // The inclusion first clears the child: an entry of this
                    // line that lives in it (such as "Child/key") goes with
                    // it, and later keys of the line have no entry to go to.
                    if (currentEntry_ && child->Holds(currentEntry_)) currentEntry_ = nullptr;
                    // Nested inclusions stop at a fixed depth, so a file that
                    // includes itself cannot recurse without end.
                    if (depth_ + 1 < kIniIncludeDepth) child->ParseAt(token.text.c_str(), nullptr, depth_ + 1);
                }
                continue;
            }
            if (t == "{") {
                // Opens the group named by the last Group statement and creates it when missing;
                // with no Group before it, pending_ is empty and a group with an empty name is
                // used.
                current_ = current_->GetOrCreateGroup(pending_);
                continue;
            }
            if (t == "}") {
                // A "}" without its "{" keeps the group being parsed current.
                if (current_ != &root_ && current_->parent_) current_ = current_->parent_;
                continue;
            }
            // A key without "=" gets the value "true"; a key followed by "=" and nothing else is
            // dropped but still counts as the line's first pair.
            std::string key = t, value = "true";
            size_t back = pos;
            if (NextIniToken(line, &pos, &next) && next.text == "=") {
                if (!NextIniToken(line, &pos, &next)) {
                    firstPair = false;
                    continue;
                }
                value = next.text;
            } else {
                // The peeked token was not "=", so position steps back and that token is read as
                // the next key.
                pos = back;
            }
            if (firstPair) {
                currentEntry_ = current_->SetEntry(key, value);
                firstPair = false;
            } else if (currentEntry_) {
                // Later pairs become attributes of currentEntry_, which keeps its value from line
                // to line until another first pair sets it or an inclusion clears it.
                currentEntry_->SetAttribute(key, value);
            }
        }
    }

    IniGroup& root_;
    IniGroup* current_;
    Stream& stream_;
    int depth_;
    bool compiled_ = false;
    const char* macroKeyword_ = kMacroKeyword;
    const char* groupKeyword_ = kGroupKeyword;
    // The group name from the last Group statement, used by the next "{".
    std::string pending_;
    IniEntry* currentEntry_ = nullptr;
};

bool IniGroup::Parse(const char* fileName, Stream* stream) { return ParseAt(fileName, stream, 0); }

// The group is cleared first, even when opening then fails. A stream opened here is also closed
// here; a stream passed in is left open.
bool IniGroup::ParseAt(const char* fileName, Stream* stream, int depth) {
    Clear();
    std::unique_ptr<Stream> opened;
    if (!stream) {
        opened = OpenForReading(fileName);
        if (!opened) return false;
        stream = opened.get();
    }
    IniParser(*this, *stream, depth).Run();
    if (opened) opened->Close();
    return true;
}

// ---- the compiler ----

namespace {
std::string LineError(size_t lineNumber, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "line %zu %s", lineNumber, what);
    return text;
}
}  // namespace

bool CompileIni(std::string_view text, std::vector<uint8_t>* out, std::string* error) {
    out->assign(kIniCompiledMark, kIniCompiledMark + 4);
    size_t lineNumber = 0;
    size_t start = 0;
    const IniCipher& cipher = IniCipher::Get();
    while (start < text.size()) {
        ++lineNumber;
        // Lines end at a carriage return (a line feed after it is skipped) or,
        // as the file reader does, at a NUL.
        size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\0') ++end;
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // A carriage return followed by a line feed counts as one break, while a lone line feed
        // stays in the line; "a\r\nb" gives the lines "a" and "b".
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
        if (line.size() > kIniLineLimit) {
            *error = LineError(lineNumber, "is longer than 2047 bytes");
            return false;
        }
        if (line.find('~') != std::string_view::npos) {
            *error = LineError(lineNumber, "holds \"~\", which the compiled form cannot carry");
            return false;
        }
        // Keywords become their one-byte forms; every other token keeps its
        // source bytes (and quotes), so macro expansion reads the same.
        // Only where the reader expects a statement: a token it takes as an
        // argument (a macro's name and value, a group's name and the token
        // after it, a value after "=") is no keyword and no comment there.
        std::string compiled;
        size_t pos = 0;
        IniToken token;
        // arguments counts the tokens still to copy as arguments, groupArguments counts down a
        // group's name and the token after it to find "from", and afterKey marks that the last
        // statement token was a key.
        int arguments = 0, groupArguments = 0;
        bool afterKey = false;
        while (NextIniToken(line, &pos, &token)) {
            std::string_view source = line.substr(token.begin, token.end - token.begin);
            // Example: "Group G from f.ini" becomes the group byte followed by G, from and f.ini
            // as written, and "key=val" becomes "key = val".
            bool statement = arguments == 0 && !(afterKey && token.text == "=");
            if (statement && !token.text.empty() && token.text[0] == ';') break;
            // Tokens are joined by one space, which the reader skips as a separator.
            if (!compiled.empty()) compiled += ' ';
            if (!statement) {
                compiled.append(source);
                if (afterKey) {
                    arguments = 1;  // the value
                } else {
                    --arguments;
                    // "Group name from file": the token after the name may name a file.
                    if (groupArguments && --groupArguments == 0 && EqualsNoCase(token.text, "from")) arguments = 1;
                }
                afterKey = false;
                continue;
            }
            afterKey = false;
            if (token.text == kMacroKeyword) {
                compiled += kCompiledMacro;
                arguments = 2;
            } else if (token.text == kGroupKeyword) {
                compiled += kCompiledGroup;
                arguments = groupArguments = 2;
            } else {
                compiled.append(source);
                // Braces take no value, so an "=" after them is read as a statement token.
                afterKey = token.text != "{" && token.text != "}";
            }
        }
        // Tokens are written apart ("a=b" becomes "a = b"), so a line that
        // fits as text may not fit the compiled reader's area.
        if (compiled.size() > kIniLineLimit) {
            *error = LineError(lineNumber, "is longer than 2047 bytes once compiled");
            return false;
        }
        // The reader stops at this NUL, so the line ends here even inside the record.
        compiled += '\0';
        if (compiled.size() > 0xFFFF) {
            *error = LineError(lineNumber, "is too long");
            return false;
        }
        // An empty line still needs its NUL: a length of 0 would end the file.
        std::vector<uint8_t> bytes(compiled.begin(), compiled.end());
        cipher.Encipher(bytes.data(), bytes.size());
        // The length goes low byte first, matching the reader's size[0] | size[1] << 8.
        out->push_back(uint8_t(bytes.size()));
        out->push_back(uint8_t(bytes.size() >> 8));
        out->insert(out->end(), bytes.begin(), bytes.end());
    }
    // The zero length is what ReadCompiledLine takes as the end of the file.
    out->push_back(0);
    out->push_back(0);
    return true;
}

}  // namespace core
