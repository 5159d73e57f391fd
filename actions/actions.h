// The action engine: the ordered actions of a menu entry, run when the entry
// is clicked, and the dependency pass that shows, greys or hides entries.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/data_group.h"
#include "core/os/process.h"
#include "core/schema.h"
#include "shell/menu_context.h"

namespace actions {

// The type codes live in the schema disctool shares; named here as well
// because the engine and its tests speak of actions::kActionLaunch.
using ActionType = core::schema::ActionType;
using DependencyType = core::schema::DependencyType;
using enum core::schema::ActionType;
using enum core::schema::DependencyType;

// Runs the actions of the controller in order and stops at the first that
// fails; then evaluates all dependencies. An exit action ends the list at
// once (no dependency pass) and closes the menu; a finished install asks
// for a close and restart, a started removal for a close. An unknown
// controller runs nothing and the menu stays.
shell::AfterClick RunActions(shell::MenuContext& menu, const std::string& controllerId);

// Tests every controller's dependencies, stores the result as its
// Available flag and shows, hides, enables or disables its objects.
void EvaluateDependencies(shell::MenuContext& menu);

// Both for the menu window, which Setup.exe's entry hands it.
const shell::ActionEngine& Engine();

// One action or one dependency test on its own: true to go on / the test
// holds. Types outside the tables give true. An action that ends the menu
// raises after.
bool RunAction(shell::MenuContext& menu, int32_t type, const core::DataGroup& record, shell::AfterClick& after);
bool TestDependency(shell::MenuContext& menu, int32_t type, const core::DataGroup& record);

// The working folder and command line of a started program.
using ProcessCommand = core::os::ProcessStart;
// currentDirectory joined with directory (one backslash between them, none
// when directory is empty); filename, and parameters after one space.
ProcessCommand BuildProcessCommand(const std::string& currentDirectory, const std::string& directory,
                                   const std::string& filename, const std::string& parameters);

// The keys of a launch record (also read by the exit-code dependency).
bool LaunchProgram(shell::MenuContext& menu, const core::DataGroup& record, shell::AfterClick& after);

// The system restart asked for after a DirectX setup. Tests replace it, so
// that no test ever asks the machine to restart; the default is the real one.
using RestartFunction = bool (*)();
void SetRestartFunction(RestartFunction restart);
bool RestartWindows();

}  // namespace actions
