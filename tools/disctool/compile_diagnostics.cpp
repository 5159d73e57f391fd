// Diagnostics of the project compiler: one line "file:line:column: message"
// for each problem, the place of a character in the source, keys given twice
// and what a YAML syntax error means in an author's words.
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tools/disctool/project_compiler.h"

namespace disctool::compiler {

// Prints one line such as "app.yaml:3:7: warning: ..." and counts it in errors_ or warnings_. When
// options_.warnings is off, a warning is neither printed nor counted; errors always are.
void Compiler::ReportIn(const std::string& file, bool error, Where w, const char* format, va_list args) {
    if (!error && !options_.warnings) return;
    std::fprintf(stderr, "%s:%d:%d: %s", file.c_str(), w.line, w.column, error ? "" : "warning: ");
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    (error ? errors_ : warnings_)++;
}

// Each variadic entry point opens its va_list, hands it once to Report or ReportIn, and closes it.
// They differ only in whether the place comes from a node through At or is given directly, and
// whether a file is named.
void Compiler::Error(const YAML::Node& n, const char* format, ...) {
    va_list a;
    va_start(a, format);
    Report(true, At(n), format, a);
    va_end(a);
}

void Compiler::ErrorAt(Where w, const char* format, ...) {
    va_list a;
    va_start(a, format);
    Report(true, w, format, a);
    va_end(a);
}

void Compiler::ErrorIn(const std::string& file, Where w, const char* format, ...) {
    va_list a;
    va_start(a, format);
    ReportIn(file, true, w, format, a);
    va_end(a);
}

void Compiler::WarnIn(const std::string& file, Where w, const char* format, ...) {
    va_list a;
    va_start(a, format);
    ReportIn(file, false, w, format, a);
    va_end(a);
}

void Compiler::Warn(const YAML::Node& n, const char* format, ...) {
    va_list a;
    va_start(a, format);
    Report(false, At(n), format, a);
    va_end(a);
}

void Compiler::WarnAt(Where w, const char* format, ...) {
    va_list a;
    va_start(a, format);
    Report(false, w, format, a);
    va_end(a);
}

// Finds the character in the raw source text_. skip counts how often its bytes occur in the loaded
// value before c.offset, and the search from the node's start returns the occurrence after that
// many. Example: value "ЖаЖ" with c.offset 4 gives skip 1, so the second Ж after the node's mark
// is reported.
Where Compiler::CharacterAt(const YAML::Node& n, const std::string& value, const Unconvertible& c) {
    const Where node = At(n);
    // Without a node position or any bytes to search for, the node's own place is the answer.
    if (!n.IsDefined() || n.Mark().pos < 0 || c.utf8.empty()) return node;
    size_t skip = 0;
    for (size_t at = value.find(c.utf8); at < c.offset; at = value.find(c.utf8, at + 1)) ++skip;
    // The search stops well past where the value could end in the source, leaving room for quotes
    // and escapes, so the same character in a later entry is not taken. When nothing is found
    // there, the node's place is returned.
    const size_t limit = size_t(n.Mark().pos) + 10 * value.size() + 16;
    for (size_t at = text_.find(c.utf8, size_t(n.Mark().pos)); at != std::string::npos && at < limit;
         at = text_.find(c.utf8, at + 1))
        if (skip-- == 0) return CharacterPlace(text_, at);
    return node;
}

// Lines and columns start at 1, and the column counts characters: UTF-8 continuation bytes
// (10xxxxxx) do not advance it, so in "aЖb" the b at byte 3 is column 3.
Where Compiler::CharacterPlace(const std::string& text, size_t pos) {
    Where w{1, 1};
    for (size_t i = 0; i < pos && i < text.size(); ++i) {
        if (text[i] == '\n') w.line++, w.column = 1;
        else if ((uint8_t(text[i]) & 0xC0) != 0x80) w.column++;
    }
    return w;
}

// A mapping that names a key twice loads without complaint, the later value
// silently winning; every mapping of the source is checked, the free-form ones
// (texts, registry keys) too.
void Compiler::DuplicateKeys(const YAML::Node& n, int depth, size_t* budget) {
    // depth stops deep nesting, and budget, shared by the whole walk, caps the total number of
    // nodes visited; past either limit the rest goes unchecked.
    if (depth > 256 || *budget == 0) return;
    --*budget;
    if (n.IsMap()) {
        std::map<std::string, int> firstLine;
        for (auto it = n.begin(); it != n.end(); ++it) {
            if (it->first.IsScalar()) {
                // Only scalar keys are compared. The map keeps each key's first line, 1-based, and
                // the error points at the later key.
                auto [at, inserted] = firstLine.emplace(it->first.Scalar(), it->first.Mark().line + 1);
                if (!inserted)
                    Error(it->first, "'%s' is given twice in this mapping (first on line %d); the later one would win",
                          it->first.Scalar().c_str(), at->second);
            }
            DuplicateKeys(it->second, depth + 1, budget);
        }
    } else if (n.IsSequence()) {
        for (const YAML::Node& e : n) DuplicateKeys(e, depth + 1, budget);
    }
}

namespace {

// Where the bracket or quote that a parser error is about was opened: the
// parser only notices at the next token it cannot place, often lines later.
struct OpenMark {
    char c;
    size_t pos;
};

// Re-reads the source up to end the way YAML splits it. brackets ends as the stack of still-open
// '{' and '[', a closer popping the last one whatever its kind. The return is true, with *quote
// set, when a quote opened before end is still open there.
bool ScanOpenings(const std::string& text, size_t end, std::vector<OpenMark>* brackets, OpenMark* quote) {
    end = std::min(end, text.size());
    char prev = '\n';
    for (size_t i = 0; i < end; ++i) {
        char c = text[i];
        // A quote only opens at the start of a token, so the apostrophe in plain text such as
        // don't is not taken for one.
        const bool tokenStart = prev == '\n' || prev == ' ' || prev == '\t' || std::strchr("{[,:-", prev);
        // '#' starts a comment only at a line start or after a blank, so a#b stays text; the
        // comment's newline is consumed and prev reset to it.
        if (c == '#' && (prev == ' ' || prev == '\t' || prev == '\n')) {
            while (i < end && text[i] != '\n') ++i;
            prev = '\n';
            continue;
        }
        if ((c == '"' || c == '\'') && tokenStart) {
            const size_t start = i++;
            for (; i < end; ++i) {
                // In double quotes a backslash skips the next byte, so an escaped quote does not
                // close the text; in single quotes a doubled quote stands for one.
                if (c == '"' && text[i] == '\\') ++i;
                else if (text[i] == c && c == '\'' && i + 1 < end && text[i + 1] == '\'') ++i;
                else if (text[i] == c) break;
            }
            if (i >= end) {
                *quote = {c, start};
                return true;
            }
            prev = c;
            continue;
        }
        if (c == '{' || c == '[') brackets->push_back({c, i});
        else if ((c == '}' || c == ']') && !brackets->empty()) brackets->pop_back();
        prev = c;
    }
    return false;
}

// Unlike CharacterPlace, every byte counts as a column.
Where PositionOf(const std::string& text, size_t pos) {
    Where w{1, 1};
    for (size_t i = 0; i < pos && i < text.size(); ++i) {
        if (text[i] == '\n') w.line++, w.column = 1;
        else w.column++;
    }
    return w;
}

}  // namespace

// Turns a yaml-cpp parse error into one message in an author's words; the exception's mark is
// 0-based, hence the +1s.
void Compiler::SyntaxError(const YAML::ParserException& e) {
    const Where at{e.mark.line + 1, e.mark.column + 1};
    const std::string& m = e.msg;
    if (dynamic_cast<const YAML::DeepRecursion*>(&e))
        return ErrorAt(at, "the source nests lists and mappings too deeply to be a project");
    std::vector<OpenMark> brackets;
    OpenMark quote{};
    // The scan includes the byte at the error's position, or the whole text when the exception
    // carries none.
    const bool inQuote = ScanOpenings(text_, e.mark.pos >= 0 ? size_t(e.mark.pos) + 1 : text_.size(), &brackets, &quote);
    // An open quote at the error explains most messages. Escape and Unicode errors inside the
    // quote are the exception and are left to the messages below.
    if (m == YAML::ErrorMsg::EOF_IN_SCALAR || (inQuote && m != YAML::ErrorMsg::INVALID_ESCAPE &&
                                               !StartsWith(m, YAML::ErrorMsg::INVALID_UNICODE))) {
        // The parser notices an open quote late, often at end of file, so the opening quote's
        // place is the useful one.
        if (inQuote)
            return ErrorAt(PositionOf(text_, quote.pos), "this text's opening %c is never closed",
                           quote.c == '"' ? '"' : '\'');
        return ErrorAt(at, "a quoted text is never closed");
    }
    if (m == YAML::ErrorMsg::END_OF_MAP_FLOW || m == YAML::ErrorMsg::END_OF_SEQ_FLOW) {
        const char open = m == YAML::ErrorMsg::END_OF_MAP_FLOW ? '{' : '[';
        // The innermost still-open bracket of the kind the message names is the one never closed.
        for (auto it = brackets.rbegin(); it != brackets.rend(); ++it)
            if (it->c == open)
                return ErrorAt(PositionOf(text_, it->pos), "this '%c' is never closed: a '%c' is missing", open,
                               open == '{' ? '}' : ']');
        return ErrorAt(at, "a '%c' is never closed: a '%c' is missing", open, open == '{' ? '}' : ']');
    }
    struct Plain {
        const char* yaml;
        const char* words;
    };
    static const Plain kPlain[] = {
        {YAML::ErrorMsg::END_OF_MAP, "this line is indented differently from the keys above it: the keys of one "
                                     "mapping start in the same column"},
        {YAML::ErrorMsg::END_OF_SEQ, "this line is indented differently from the list above it: the entries of one "
                                     "list start in the same column"},
        {YAML::ErrorMsg::MAP_VALUE, "a second ': ' on one line: put a text that holds ': ' in quotes"},
        {YAML::ErrorMsg::MAP_KEY, "a key is not allowed here (check the indentation)"},
        {YAML::ErrorMsg::BLOCK_ENTRY, "a list entry ('- ') is not allowed here (check the indentation)"},
        {YAML::ErrorMsg::FLOW_END, "this closing bracket closes nothing"},
        {YAML::ErrorMsg::UNKNOWN_TOKEN, "this character cannot start a value: put the text in quotes"},
        {YAML::ErrorMsg::TAB_IN_INDENTATION, "a tab in the indentation: indent with spaces"},
        {YAML::ErrorMsg::CHAR_IN_SCALAR, "this character is not allowed in a text without quotes: put it in quotes"},
        {YAML::ErrorMsg::UNKNOWN_ANCHOR, "this alias (*name) names no anchor (&name) above it"},
        {YAML::ErrorMsg::INVALID_ESCAPE, "unknown escape in a double-quoted text: write \\\\ for a backslash, or use "
                                         "single quotes"},
    };
    // Messages are matched by prefix, in table order; any other message is passed on in yaml-cpp's
    // own words.
    for (const Plain& p : kPlain)
        if (StartsWith(m, p.yaml)) return ErrorAt(at, "%s", p.words);
    ErrorAt(at, "not readable as YAML: %s", m.c_str());
}

}  // namespace disctool::compiler
