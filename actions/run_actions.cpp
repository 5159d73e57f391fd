/*
 * Runs a menu entry's action list and recomputes every entry's availability, and hands both out
 * through one shared engine object. RunActions copies the controller's action records and runs
 * each through RunAction, handling the exit and require-admin types itself. It stops at the first
 * failure and then calls EvaluateDependencies; actions may raise the AfterClick value it returns.
 * EvaluateDependencies copies each controller's dependency records and tests them with
 * TestDependency. It stores the outcome in Available and shows or enables the controller's objects
 * to match.
 */
#include "actions/action_keys.h"
#include "actions/actions.h"
#include "core/schema.h"

namespace actions {

namespace schema = core::schema;

namespace {

// A private copy of a controller's list of record groups: actions may
// reload or switch the project while the list runs.
std::vector<core::DataGroup> RecordsOf(const shell::MenuController& controller, const char* key) {
    std::vector<core::DataGroup> records;
    const core::DataValue* list = controller.Settings.FindValue(key);
    if (!list || !list->GetList()) return records;
    for (const core::DataValue& element : *list->GetList())
        if (const core::DataGroup* group = element.Group()) records.push_back(*group);
    return records;
}

}  // namespace

// Exit returns at once with the raised close result, skipping both the rest of the list and
// EvaluateDependencies; every other path re-evaluates dependencies before returning.
shell::AfterClick RunActions(shell::MenuContext& menu, const std::string& controllerId) {
    shell::AfterClick after = shell::AfterClick::kStay;
    const shell::MenuController* controller = menu.FindController(controllerId);
    if (!controller) return after;
    const std::vector<core::DataGroup> records = RecordsOf(*controller, core::schema::kActions);
    for (const core::DataGroup& record : records) {
        int32_t type = RecordType(record);
        if (type < 0 || type >= core::schema::kActionTypeCount) continue;
        if (type == kActionExit) return shell::Raise(after, shell::AfterClick::kClose);
        bool result;
        // Require-admin is checked here: without rights an error box is shown and the list stops.
        if (type == kActionAdminRights) {
            result = menu.HasAdminRights();
            if (!result)
                menu.ShowMessage(schema::text::kAutorunErrorAdminrights.ref, schema::text::kAutorunError.ref,
                                 MB_OK | MB_ICONERROR);
        } else {
            result = RunAction(menu, type, record, after);
        }
        if (!result) break;
    }
    EvaluateDependencies(menu);
    return after;
}

void EvaluateDependencies(shell::MenuContext& menu) {
    std::vector<shell::MenuController>& controllers = menu.Controllers();
    for (size_t i = 0; i < controllers.size(); ++i) {
        const std::vector<core::DataGroup> records = RecordsOf(controllers[i], core::schema::kDependencies);
        // With no dependency records a controller stays available; the first failing test decides
        // and skips the rest.
        bool available = true;
        for (const core::DataGroup& record : records) {
            int32_t type = RecordType(record);
            if (type < 0 || type >= core::schema::kDependencyTypeCount) continue;
            available = TestDependency(menu, type, record);
            if (!available) break;
        }
        // A test that runs a program may pump nothing, but stay safe against
        // the list changing under us.
        if (i >= controllers.size()) break;
        shell::MenuController& controller = controllers[i];
        controller.Available = available;
        for (const auto& object : menu.Objects()) {
            if (menu.FindController(object->ControllerID()) != &controller) continue;
            // Unavailable objects are disabled and are hidden only when the controller is marked
            // Invisible; available ones are shown and enabled.
            object->Show(!available && controller.Invisible ? SW_HIDE : SW_SHOW);
            object->Enable(available);
        }
    }
}

namespace {

class ListEngine final : public shell::ActionEngine {
public:
    shell::AfterClick RunActions(shell::MenuContext& menu, const std::string& controllerId) const override {
        return actions::RunActions(menu, controllerId);
    }
    void EvaluateDependencies(shell::MenuContext& menu) const override { actions::EvaluateDependencies(menu); }
};

}  // namespace

const shell::ActionEngine& Engine() {
    // A single function-local instance, built on first use.
    static const ListEngine engine;
    return engine;
}

}  // namespace actions
