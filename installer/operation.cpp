/*
 * Parses and builds the '|'-separated operation lines. SplitLine cuts a line into fields,
 * ParseOperation sets the kind by matching the first field against the names in kOperationShapes,
 * and OperationLine joins a kind's name and its fields. ShapeOf depends on the table's row order,
 * which the static_asserts check at compile time.
 */
#include "installer/operation.h"

#include <iterator>

namespace installer {

namespace {

// Kinds are table rows in the enum's order, so a kind finds its row by index.
constexpr bool RowsInKindOrder() {
    // Row i must hold the kind whose value is i + 1, because ShapeOf indexes the table with kind -
    // 1.
    for (size_t i = 0; i < std::size(kOperationShapes); ++i)
        if (size_t(kOperationShapes[i].kind) != i + 1) return false;
    return true;
}
static_assert(RowsInKindOrder());
// The table's size equals kDeleteRegistryDword's value, so that kind is the last row.
static_assert(std::size(kOperationShapes) == size_t(OperationKind::kDeleteRegistryDword));

}  // namespace

const OperationShape* ShapeOf(OperationKind kind) {
    // kUnknown has no row and gives null, which Undoes checks.
    return kind == OperationKind::kUnknown ? nullptr : &kOperationShapes[size_t(kind) - 1];
}

std::vector<std::string> SplitLine(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        // A line without a bar gives one field and an empty line gives one empty field, so fields
        // is never empty; ParseOperation's fields[0] relies on this. "a||b" gives three fields.
        size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

const std::string& Operation::Field(size_t i) const {
    static const std::string empty;
    // An index past the end yields a reference to a static empty string.
    return i < fields.size() ? fields[i] : empty;
}

bool Operation::Undoes() const {
    const OperationShape* shape = ShapeOf(kind);
    return shape && shape->undoes;
}

std::string Operation::Line() const {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '|';
        line += fields[i];
    }
    return line;
}

Operation ParseOperation(std::string_view line) {
    Operation op;
    op.fields = SplitLine(line);
    // A first field that matches no name leaves the kind as Operation's default.
    for (const OperationShape& shape : kOperationShapes)
        if (op.fields[0] == shape.name) op.kind = shape.kind;
    return op;
}

std::string OperationLine(OperationKind kind, std::initializer_list<std::string_view> fields) {
    std::string line = ShapeOf(kind)->name;
    // A field that holds '|' is read back as two fields by SplitLine.
    for (std::string_view field : fields) {
        line += '|';
        line += field;
    }
    return line;
}

}  // namespace installer
