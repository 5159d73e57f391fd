/*
 * Turns uninstall log and script bytes into plain structs. ReadTree decodes a single tree record,
 * and TextsOf checks that a value is a list of texts. ReadLogContents and ReadScriptBytes then
 * pull out the named values: a wrong type gives kDamaged, and nothing to delete gives kEmpty.
 * ReadLogBytes is ReadTree followed by ReadLogContents. ReadStamps and StampOf make
 * "path|size|time" entries searchable by path without regard to case.
 */
#include "installer/uninstall_script.h"

#include "core/exceptions.h"
#include "core/text.h"
#include "installer/operation.h"

namespace installer {

namespace {

// A list of texts, or false when the value is anything else.
bool TextsOf(const core::DataValue& value, std::vector<std::string>* out) {
    const core::DataValue::List* list = value.GetList();
    if (!list) return false;
    // out is cleared only once the value is known to be a list. A non-text item found later leaves
    // the earlier items in out, and the caller treats the result as damaged.
    out->clear();
    for (const core::DataValue& item : *list) {
        if (!item.TextObject()) return false;
        out->push_back(*item.TextObject());
    }
    return true;
}

bool ReadTree(std::string_view bytes, core::DataGroup* tree) {
    // The buffer takes a 32-bit size, so larger input is refused rather than cut to fit.
    if (bytes.size() > 0xFFFFFFFFu) return false;
    core::BinaryBuffer buffer(bytes.data(), uint32_t(bytes.size()), true);
    try {
        return tree->ReadFrom(buffer);
    } catch (const core::HException&) {
        return false;  // cut short
    }
}

}  // namespace

ContentsStatus ReadLogContents(const core::DataGroup& tree, LogContents* out) {
    *out = LogContents();
    const core::DataValue* todo = tree.FindValue("ToDo");
    if (!todo || !TextsOf(*todo, &out->todo)) return ContentsStatus::kDamaged;
    if (const core::DataValue* stamps = tree.FindValue("Stamps"))
        if (!TextsOf(*stamps, &out->stamps)) return ContentsStatus::kDamaged;
    if (const core::DataValue* right = tree.FindValue("RightAligned")) out->rightAligned = right->Bool();
    return out->todo.empty() ? ContentsStatus::kEmpty : ContentsStatus::kOk;
}

ContentsStatus ReadLogBytes(std::string_view bytes, LogContents* out) {
    *out = LogContents();
    core::DataGroup tree;
    if (!ReadTree(bytes, &tree)) return ContentsStatus::kDamaged;
    return ReadLogContents(tree, out);
}

ContentsStatus ReadScriptBytes(std::string_view bytes, ScriptContents* out) {
    *out = ScriptContents();
    core::DataGroup tree;
    if (!ReadTree(bytes, &tree)) return ContentsStatus::kDamaged;
    const core::DataValue* todo = tree.FindValue("ToDo");
    if (!todo || !TextsOf(*todo, &out->todo)) return ContentsStatus::kDamaged;
    if (const core::DataValue* lang = tree.FindValue("Lang")) {
        if (!lang->Group()) return ContentsStatus::kDamaged;
        out->texts = *lang->Group();
    }
    if (const core::DataValue* log = tree.FindValue("Log")) {
        const core::BinaryBuffer* binary = log->Binary();
        if (!binary) return ContentsStatus::kDamaged;
        out->hasLog = true;
        // A zero-size "Log" still sets hasLog and leaves log empty.
        if (binary->Size()) out->log.assign(reinterpret_cast<const char*>(binary->Data()), binary->Size());
    }
    if (const core::DataValue* right = tree.FindValue("RightAligned")) out->rightAligned = right->Bool();
    return out->todo.empty() && !out->hasLog ? ContentsStatus::kEmpty : ContentsStatus::kOk;
}

StampTable ReadStamps(const std::vector<std::string>& entries) {
    StampTable table;
    for (const std::string& entry : entries) {
        std::vector<std::string> fields = SplitLine(entry);
        // Example: "C:\A\x.dll|5000|000001d23456789a" gives the key "C:\A\X.DLL" and the value
        // "5000|000001d23456789a". A repeated path keeps its last entry.
        if (fields.size() != 3 || fields[0].empty() || fields[1].empty() || fields[2].empty()) continue;
        table[core::ToUpperAscii(fields[0])] = fields[1] + "|" + fields[2];
    }
    return table;
}

std::string StampOf(const StampTable& stamps, std::string_view path) {
    // The lookup is upper-cased the same way, so "c:\a\x.dll" finds the entry above.
    auto found = stamps.find(core::ToUpperAscii(path));
    return found == stamps.end() ? std::string() : found->second;
}

}  // namespace installer
