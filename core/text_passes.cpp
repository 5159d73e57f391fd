#include "core/text_passes.h"

#include <cstring>
#include <vector>

#include "core/tokens.h"

namespace core {

namespace {

// The current language's code page and the rule that reads it; a byte is a
// lead byte only when both say so.
struct CharacterRule {
    LeadByteRule leadByte = nullptr;
    unsigned codePage = 0;
    bool Lead(unsigned char byte) const { return leadByte && byte >= 0x80 && leadByte(codePage, byte); }
};

// One pass over text: at each character the first token (in map order) that
// matches is replaced; replacements are not scanned again. A double-byte
// character is copied whole, so none of its bytes starts a token.
std::string Replace(std::string_view text, const core::TokenMap& tokens, const CharacterRule& rule) {
    if (text.empty()) return std::string();
    if (!rule.leadByte) {
        // The pass works on byte buffers; wrapping avoids a copy of the source.
        core::BinaryBuffer source(text.data(), uint32_t(text.size()), true);
        core::BinaryBuffer result = core::ReplaceTokens(source, tokens);
        return std::string(reinterpret_cast<const char*>(result.Data()), result.Size());
    }
    std::vector<const std::pair<const std::string, std::string>*> byFirst[256];
    for (const auto& entry : tokens)
        if (!entry.first.empty()) byFirst[uint8_t(entry.first[0])].push_back(&entry);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char byte = uint8_t(text[i]);
        if (rule.Lead(byte)) {
            // A lead byte at the very end has no partner: it stays as it is.
            const size_t length = i + 1 < text.size() ? 2 : 1;
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        const std::pair<const std::string, std::string>* hit = nullptr;
        for (const auto* entry : byFirst[byte])
            if (text.compare(i, entry->first.size(), entry->first) == 0) {
                hit = entry;
                break;
            }
        if (!hit) {
            out.push_back(char(byte));
            ++i;
            continue;
        }
        out += hit->second;
        i += hit->first.size();
    }
    return out;
}

// '|' -> line feed, stepping over double-byte characters.
std::string BarsToLineFeeds(std::string text, const CharacterRule& rule) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (rule.Lead(uint8_t(text[i]))) ++i;
        else if (text[i] == '|') text[i] = '\n';
    }
    return text;
}

CharacterRule RuleOf(const TextSources& sources) {
    CharacterRule rule;
    rule.leadByte = sources.leadByte;
    if (sources.languages) {
        auto language = sources.languages->find(std::string(sources.currentLanguage));
        if (language != sources.languages->end()) rule.codePage = LanguageCodePage(language->second);
    }
    return rule;
}

}  // namespace

bool DoubleByteLeadByte(unsigned codePage, unsigned char byte) {
    switch (codePage) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return false;
    }
}

unsigned LanguageCodePage(const core::DataGroup& texts) {
    const core::DataValue* v = texts.FindValue("CodePage");
    if (!v || v->Type() < core::kVtInt32 || v->Type() > core::kVtNumber64b) return 0;
    const int64_t page = int64_t(v->Number());
    return page > 0 && page <= 65535 ? unsigned(page) : 0;
}

bool LanguageRightAligned(const core::DataGroup& texts, bool projectValue) {
    const core::DataValue* v = texts.FindValue("RightAligned");
    if (!v) return projectValue;
    if (v->Type() == core::kVtBool) return v->Bool();
    if (v->Type() >= core::kVtInt32 && v->Type() <= core::kVtNumber64b) return v->Number() != 0;
    return projectValue;
}

std::string TranslateText(std::string_view text, const TextSources& sources) {
    if (!sources.languages) return std::string(text);
    auto language = sources.languages->find(std::string(sources.currentLanguage));
    if (language == sources.languages->end()) return std::string(text);
    const CharacterRule rule = RuleOf(sources);

    core::TokenMap tokens;
    for (const auto& [key, value] : language->second.Values()) {
        // Language groups hold texts only; anything else is not a text to show.
        // A bar in a text is a line break as it is in the text that names it:
        // the single pass below would not see it inside the replacement.
        if (const std::string* s = value.TextObject()) tokens["[" + key + "]"] = BarsToLineFeeds(*s, rule);
    }
    // Assigned after the language's own texts so that these always win.
    tokens.insert_or_assign("|", std::string(1, '\n'));
    tokens["[CurrentLanguage]"] = std::string(sources.currentLanguage);
    tokens["[LaunchFolder]"] = std::string(sources.launchFolder);
    return Replace(text, tokens, rule);
}

std::string PlaceholderPass(std::string_view text, const TextSources& sources, const WizardFolders* wizard) {
    core::TokenMap tokens{
        {"[ApplicationName]", std::string(sources.applicationName)},
        {"[AltApplicationName]", std::string(sources.altApplicationName)},
        {"[ApplicationID]", std::string(sources.applicationId)},
    };
    if (wizard) {
        tokens["[TargetFolder]"] = wizard->targetFolder;
        tokens["[StartMenu]"] = wizard->startMenu;
    }
    return Replace(text, tokens, RuleOf(sources));
}

std::string CollapseBackslashes(std::string_view text, LeadByteRule leadByte, unsigned codePage) {
    const CharacterRule rule{leadByte, codePage};
    std::string out;
    out.reserve(text.size());
    bool afterBackslash = false;  // the last byte written was a backslash of its own
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (rule.Lead(uint8_t(c))) {
            out.push_back(c);
            if (i + 1 < text.size()) out.push_back(text[++i]);
            afterBackslash = false;
            continue;
        }
        // A backslash directly after a backslash that is not the first
        // character is dropped; the leading pair of "\\server" survives.
        if (c == '\\' && out.size() >= 2 && afterBackslash) continue;
        out.push_back(c);
        afterBackslash = c == '\\';
    }
    return out;
}

std::string ExpandText(std::string_view text, const TextSources& sources, const WizardFolders* wizard) {
    std::string current(text);
    for (int round = 0; round < 3; ++round)
        current = PlaceholderPass(TranslateText(current, sources), sources, wizard);
    const CharacterRule rule = RuleOf(sources);
    return CollapseBackslashes(current, rule.leadByte, rule.codePage);
}

}  // namespace core
