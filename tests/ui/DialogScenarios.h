#pragma once
// Every dialog of the program with the contents it shows in use, for the layout check and the
// pictures in docs/screenshots. No test framework here: the pictures program uses it too.

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDialog;

struct DialogScenario {
    std::string name; // also the picture's file name
    std::function<std::unique_ptr<CDialog>()> make;
    // Puts the worker-driven contents in place once the window is up (may be empty).
    std::function<void(CDialog&)> fill;
};

std::vector<DialogScenario> DialogScenarios();

// Runs the scenario's dialog modally, fills it, lets the layout settle and hands the window to
// `inspect`, then closes it. False when the window did not come up within the bound of
// WaitUntil.h.
bool ShowScenario(const DialogScenario& scenario, const std::function<void(QDialog* window)>& inspect);
